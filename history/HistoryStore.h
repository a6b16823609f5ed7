// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "KeyFigures.h"
#include <QDateTime>
#include <QString>
#include <vector>

// One finished test as the history keeps it.
struct HistoryTest {
    int64_t id = 0;
    QDateTime when; // local time of the end of the test
    QString level;  // "Easy", "Medium", "Hard"
    int64_t takenMs = 0;
    int64_t chars = 0;
    int64_t speed = 0;      // characters per minute
    double errorRate = 0.0; // percent
};

// What a history operation came to. problem: why nothing was kept or read, in Italian, to be
// told to the user; note: what happened besides (a damaged file put aside).
struct HistoryResult {
    bool ok = false;
    QString problem;
    QString note;
};

// The typist's own history: one SQLite file in the user's data folder, written with the user's
// rights. SQLite is loaded when the file is first opened. A damaged file is renamed aside and a
// new one begun; a file of another program is left as it is and not used.
class HistoryStore {
public:
    // $XDG_DATA_HOME/velotip/history.sqlite3, or ~/.local/share/velotip/history.sqlite3.
    static QString DefaultPath();
    explicit HistoryStore(QString path = DefaultPath());

    const QString& Path() const { return FPath; }

    HistoryResult Append(const HistoryTest& test, const CharTable& keys);
    // Every test, oldest first.
    HistoryResult ReadTests(std::vector<HistoryTest>& tests);
    // The characters' figures summed over every test.
    HistoryResult ReadKeyTotals(CharTable& totals);
    // One test's characters.
    HistoryResult ReadKeys(int64_t test, CharTable& keys);
    HistoryResult Clear();

private:
    QString FPath;
};
