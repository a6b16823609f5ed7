// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "HistoryFigures.h"
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// x is the left edge of the row's first key in key widths, and each following key sits one width
// further right.
struct KeyRow {
    double x;
    QStringList keys; // each: label character first, then every other character of the key
};

// Label of a key: letters show their capital, others their two printed characters.
QString LabelOf(const QString& chars) {
    // A letter key shows its capital only when the second character is that capital. 'qQ' gives
    // "Q"; 'èé[{' gives "è é" because 'é' is not 'È'; '1!' gives "1 !".
    if (chars.at(0).isLetter() && chars.size() >= 2 && chars.at(1) == chars.at(0).toUpper())
        return QString(chars.at(1));
    // The space bar gets no label.
    if (chars.at(0) == QLatin1Char(' '))
        return QString();
    return chars.size() >= 2 ? QString(chars.at(0)) + QLatin1Char(' ') + chars.at(1)
                             : QString(chars.at(0));
}

QString Decimal(double value, int decimals) {
    // Italian decimals: 12.5 with one decimal becomes "12,5".
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

QByteArray CsvField(const QString& text) {
    // A field holding a semicolon, quote or newline is wrapped in quotes, with its inner quotes
    // doubled: a;"b becomes "a;""b".
    QString f = text;
    if (f.contains(QLatin1Char(';')) || f.contains(QLatin1Char('"')) ||
        f.contains(QLatin1Char('\n'))) {
        f.replace(QLatin1String("\""), QLatin1String("\"\""));
        f = QLatin1Char('"') + f + QLatin1Char('"');
    }
    return f.toUtf8();
}

// This is the rounded mean speed over [from, to). Both callers pass to > from, so the division
// never has a zero count.
int64_t AverageSpeed(const std::vector<HistoryTest>& tests, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(tests[i].speed);
    return std::llround(sum / double(to - from));
}

} // namespace

std::vector<KeyboardKey> ItalianKeyboard(const CharTable& totals) {
    // Base character, Shift, then AltGr ones, as the Italian layout prints them.
    static const QList<KeyRow> rows = {
        {0, {"\\|", "1!", "2\"", "3£", "4$", "5%", "6&", "7/", "8(", "9)", "0=", "'?", "ì^"}},
        {1.5, {"qQ", "wW", "eE€", "rR", "tT", "yY", "uU", "iI", "oO", "pP", "èé[{", "+*]}"}},
        {1.75, {"aA", "sS", "dD", "fF", "gG", "hH", "jJ", "kK", "lL", "òç@", "à°#", "ù§"}},
        {1.25, {"<>", "zZ", "xX", "cC", "vV", "bB", "nN", "mM", ",;", ".:", "-_"}},
    };
    std::vector<KeyboardKey> keys;
    for (int r = 0; r < rows.size(); ++r) {
        double x = rows[r].x;
        for (const QString& chars : rows[r].keys) {
            KeyboardKey key;
            key.x = x;
            // The row index is the y coordinate; the space bar is added on row 4, below the four
            // printed rows.
            key.y = r;
            key.chars = chars;
            key.label = LabelOf(chars);
            keys.push_back(key);
            x += 1;
        }
    }
    KeyboardKey space;
    space.x = 4;
    space.y = 4;
    space.width = 6;
    space.chars = QStringLiteral(" ");
    keys.push_back(space);
    // A key's figures are the sum of those of every character it types, Shift and AltGr ones
    // included.
    for (KeyboardKey& key : keys)
        for (QChar c : key.chars)
            key.figures += totals.value(c);
    return keys;
}

double ErrorPercent(const CharFigures& f) {
    // -1 marks a character that was never expected; ErrorColour turns any negative value grey.
    return f.expected > 0 ? 100.0 * double(f.wrong) / double(f.expected) : -1.0;
}

double AverageMs(const CharFigures& f) {
    return f.timed > 0 ? double(f.totalMs) / double(f.timed) : 0.0;
}

uint32_t ErrorColour(double percent) {
    if (percent < 0)
        return 0xd0d0d0;
    struct Stop {
        double at;
        int r, g, b;
    };
    static constexpr Stop stops[] = {
        {0, 0x4c, 0xaf, 0x50}, {7.5, 0xff, 0xc1, 0x07}, {15, 0xe5, 0x39, 0x35}};
    // From 15 upward the colour stays at the last stop.
    if (percent >= stops[2].at)
        return uint32_t(stops[2].r << 16 | stops[2].g << 8 | stops[2].b);
    // The code picks the two stops around percent and mixes them linearly. At 3.75, t = 0.5
    // between green and amber: red 0x4c..0xff gives 166, green 0xaf..0xc1 gives 184, blue
    // 0x50..0x07 gives 44, so the result is 0xa6b82c. At exactly 7.5 the result is amber.
    const Stop& a = percent < stops[1].at ? stops[0] : stops[1];
    const Stop& b = percent < stops[1].at ? stops[1] : stops[2];
    const double t = (percent - a.at) / (b.at - a.at);
    const auto mix = [t](int from, int to) {
        return uint32_t(std::lround(from + (to - from) * t));
    };
    return mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b);
}

double CharCost(const CharFigures& f) {
    if (f.expected <= 0)
        return 0;
    // Example: 10 expected, 1 wrong and 3000 ms over 10 timed give 300 + 2000 × 0.1 = 500.
    return AverageMs(f) + kErrorCostMs * double(f.wrong) / double(f.expected);
}

QList<QChar> KeysToPractise(const CharTable& totals, int count) {
    struct Costly {
        QChar c;
        double cost;
    };
    std::vector<Costly> all;
    // Characters expected fewer than kFewestToJudge times are left out, so the list can be shorter
    // than count, or empty.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        if (it->expected >= kFewestToJudge)
            all.push_back({it.key(), CharCost(*it)});
    // The costliest first; equal costs in the characters' order, so the list is the same at
    // every opening.
    std::stable_sort(all.begin(), all.end(),
                     [](const Costly& a, const Costly& b) { return a.cost > b.cost; });
    QList<QChar> out;
    for (size_t i = 0; i < all.size() && out.size() < count; ++i)
        out << all[i].c;
    return out;
}

QString CharName(QChar c) {
    // The blank cannot be seen and the comma would read as one more separator in the list.
    if (c == QLatin1Char(' '))
        return QStringLiteral("spazio");
    if (c == QLatin1Char(','))
        return QStringLiteral("virgola");
    return QString(c);
}

QString PractiseText(const QList<QChar>& keys) {
    if (keys.isEmpty())
        return QStringLiteral("Tasti da esercitare: ancora troppo pochi test per dirlo.");
    QStringList names;
    for (QChar c : keys)
        names << CharName(c);
    return QStringLiteral("Tasti da esercitare: ") + names.join(QStringLiteral(", "));
}

QString HistorySummary(const std::vector<HistoryTest>& tests) {
    const size_t n = tests.size();
    if (n == 0)
        return QStringLiteral("Storico vuoto: nessun test.");
    if (n == 1)
        return QStringLiteral("1 test; velocità %1 caratteri al minuto.").arg(tests[0].speed);
    // With 15 tests, now averages tests 5–14, before is 5 and then averages tests 0–4. With 10 or
    // fewer tests nothing comes earlier, and the sentence ends after the current speed.
    const size_t last = std::min<size_t>(10, n);
    const int64_t now = AverageSpeed(tests, n - last, n);
    QString text = QStringLiteral("%1 test; velocità media delle ultime %2: %3 caratteri al minuto")
                       .arg(n)
                       .arg(last)
                       .arg(now);
    const size_t before = std::min<size_t>(10, n - last);
    if (before == 0)
        return text + QLatin1Char('.');
    const int64_t then = AverageSpeed(tests, n - last - before, n - last);
    const QString compared = before == 1 ? QStringLiteral("alla precedente")
                                         : QStringLiteral("alle %1 precedenti").arg(before);
    // The difference is in whole characters per minute, because both averages are already rounded.
    if (now > then)
        text += QStringLiteral(", in crescita di %1 rispetto %2.").arg(now - then).arg(compared);
    else if (now < then)
        text += QStringLiteral(", in calo di %1 rispetto %2.").arg(then - now).arg(compared);
    else
        text += QStringLiteral(", stabile rispetto %1.").arg(compared);
    return text;
}

QByteArray HistoryCsv(const std::vector<HistoryTest>& tests) {
    // These are UTF-8 byte order mark bytes, so a spreadsheet reads the accented header and levels
    // as UTF-8; every line ends in CRLF.
    QByteArray out("\xEF\xBB\xBF");
    out += QStringLiteral("Data;Livello;Tempo (s);Caratteri;Velocità (caratteri al minuto);"
                          "Errori (%)\r\n")
               .toUtf8();
    for (const HistoryTest& t : tests) {
        // Only the date and the level go through CsvField; the numbers, including the comma
        // decimals, never contain a semicolon, quote or newline.
        const QList<QByteArray> fields{
            CsvField(t.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
            CsvField(t.level),
            Decimal(double(t.takenMs) / 1000.0, 1).toUtf8(),
            QByteArray::number(t.chars),
            QByteArray::number(t.speed),
            Decimal(t.errorRate, 2).toUtf8()};
        out += fields.join(';') + "\r\n";
    }
    return out;
}
