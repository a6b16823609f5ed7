// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "KeyFigures.h"

void KeyFigures::Start(uint32_t tick) {
    Figures.clear();
    LastKey = tick;
    LastRight = 0;
}

void KeyFigures::Right(qsizetype length, QChar expected, uint32_t tick) {
    if (length == LastRight + 1) {
        CharFigures& f = Figures[expected.unicode()];
        ++f.timed;
        // Unsigned: the tick counter's wrap round gives the right difference.
        f.totalMs += uint32_t(tick - LastKey);
    }
    LastRight = length;
}

void KeyFigures::SentenceDone(const QString& sentence) {
    for (QChar c : sentence)
        ++Figures[c.unicode()].expected;
    LastRight = 0;
}

CharTable KeyFigures::Table() const {
    CharTable table;
    for (auto it = Figures.cbegin(); it != Figures.cend(); ++it)
        table.insert(QChar(it.key()), it.value());
    return table;
}
