// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// What a test typed in a TestWindowFixture left in the typist's history: the one test it holds
// and its characters' figures, each as "<char>:<expected>/<wrong>/<timed>/<total ms>".
#include "HistoryStore.h"
#include "TestWindowFixture.h"
#include <QtTest>

inline QString DescribeKeys(const CharTable& table) {
    QStringList out;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        out << QStringLiteral("%1:%2/%3/%4/%5")
                   .arg(it.key())
                   .arg(it->expected)
                   .arg(it->wrong)
                   .arg(it->timed)
                   .arg(it->totalMs);
    return out.join(QLatin1Char(' '));
}

inline QString HistoryPath(const TestWindowFixture& f) {
    return f.dir.filePath(QStringLiteral("data/velotip/history.sqlite3"));
}

// Reads the history's only test into test and its figures into keys; fails the calling test
// function (QVERIFY) when there is not exactly one.
inline void ReadOnlyTest(const TestWindowFixture& f, HistoryTest& test, QString& keys) {
    HistoryStore store(HistoryPath(f));
    std::vector<HistoryTest> tests;
    QVERIFY(store.ReadTests(tests).ok);
    QCOMPARE(tests.size(), size_t(1));
    test = tests.front();
    CharTable table;
    QVERIFY(store.ReadKeys(test.id, table).ok);
    keys = DescribeKeys(table);
}
