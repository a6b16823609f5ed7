// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QChar>
#include <QHash>
#include <QMap>
#include <QString>
#include <cstdint>

// What one character of the sentences cost the typist.
struct CharFigures {
    int64_t expected = 0; // how often a completed sentence held it
    int64_t wrong = 0;    // how often the text turned from right to wrong at it
    int64_t timed = 0;    // how many of its right keystrokes were timed
    int64_t totalMs = 0;  // their time from the previous key, summed

    CharFigures& operator+=(const CharFigures& o) {
        expected += o.expected;
        wrong += o.wrong;
        timed += o.timed;
        totalMs += o.totalMs;
        return *this;
    }
    bool operator==(const CharFigures&) const = default;
};

using CharTable = QMap<QChar, CharFigures>;

// Collects the per-character figures while a test runs. Every call is a hash lookup at most:
// it sits on the path of each keystroke.
class KeyFigures {
public:
    // A test starts at tick: the first key is timed from there.
    void Start(uint32_t tick);
    // Any key that reached the box (also a deletion): the next one is timed from here.
    void Key(uint32_t tick) { LastKey = tick; }
    // The box holds a right text of length right; expected is its last character. Typing it
    // one character past the last right text is a timed keystroke of that character.
    void Right(qsizetype length, QChar expected, uint32_t tick);
    // The text turned from right to wrong where the sentence expected this character.
    void TurnedWrong(QChar expected) { ++Figures[expected.unicode()].wrong; }
    // A sentence typed whole: each of its characters was expected once more.
    void SentenceDone(const QString& sentence);

    CharTable Table() const;

private:
    QHash<char16_t, CharFigures> Figures;
    uint32_t LastKey = 0;
    qsizetype LastRight = 0;
};
