// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// What the History window shows, computed without windows: the keyboard's figures, the keys
// to practise, the spoken summary and the exported file.
#include "HistoryStore.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

// One key of the keyboard: where it lies (in key widths from the top left), what it shows
// and every character it types (with Shift or AltGr too).
struct KeyboardKey {
    double x = 0, y = 0, width = 1;
    QString label;
    QString chars;
    CharFigures figures; // summed over its characters
};

// The Italian keyboard's keys, with the figures of the characters each one types.
std::vector<KeyboardKey> ItalianKeyboard(const CharTable& totals = {});

// Errors per hundred times expected; negative when never expected.
double ErrorPercent(const CharFigures& f);
// Average time from the previous key in milliseconds; 0 when never timed.
double AverageMs(const CharFigures& f);

// A key's colour by its error percentage, as 0xRRGGBB: green without errors, amber at 7.5 %,
// red from 15 % up; grey for a key never expected.
uint32_t ErrorColour(double percent);

// What a character costs on average each time it is expected: its time from the previous key,
// and kErrorCostMs for each time it turned the text wrong (noticing, deleting, typing again).
inline constexpr double kErrorCostMs = 2000;
// Characters expected fewer times than this are too few to judge.
inline constexpr int64_t kFewestToJudge = 3;
double CharCost(const CharFigures& f);
// The costliest characters first, at most count of them.
QList<QChar> KeysToPractise(const CharTable& totals, int count = 5);
// "Tasti da esercitare: è, à, ù, Q, ;" (a blank is named "spazio", a comma "virgola").
QString PractiseText(const QList<QChar>& keys);
// A character as its name is read and shown in a list.
QString CharName(QChar c);

// "42 test; velocità media delle ultime 10: 215 caratteri al minuto, in crescita di 12
// rispetto alle 10 precedenti." Tests oldest first.
QString HistorySummary(const std::vector<HistoryTest>& tests);

// The tests as a CSV file a spreadsheet opens: UTF-8 with its byte order mark, one row per
// test oldest first, fields separated by semicolons and decimals with a comma, as an Italian
// spreadsheet expects.
QByteArray HistoryCsv(const std::vector<HistoryTest>& tests);
