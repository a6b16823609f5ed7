// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "AnsiText.h"
#include "BoundedLoad.h"
#include "Exceptions.h"
#include "FormatFixed.h"
#include "SentenceFile.h"
#include "SessionLocale.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <sys/stat.h>

// Tests the number formatting, rounding, Windows-1252 text conversion, line splitting and
// sentence-file loading helpers against fixed expected strings. Most checks come in pairs: a _data
// slot adds named rows, and the slot of the same name QFETCHes each row and compares one call's
// result. initTestCase runs before every other slot and stops the run if SessionLocaleProblem
// reports anything. figuresInEveryLocale repeats every figure under each locale from
// FigureLocales, holding a ScopedLocale for that row. The sentence checks read the lines kept and
// the per-reason counts from a SentenceFile, then the Italian summary LeftOutText builds from
// those counts.
class TestCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formatFixed_data();
    void formatFixed();
    void figuresInEveryLocale_data();
    void figuresInEveryLocale();
    void roundToEven_data();
    void roundToEven();
    void splitTextLines_data();
    void splitTextLines();
    void ansiRoundTrip();
    void loadMissingFileNamesFullPath();
    void loadFolderFails();
    void loadOnlyBoundedRegularFiles_data();
    void loadOnlyBoundedRegularFiles();
    void sentenceFile_data();
    void sentenceFile();
    void oddCharacters_data();
    void oddCharacters();
    void leftOutText_data();
    void leftOutText();
    void sentencesThatDoNotShowWhole();
};

// Every row expects two decimals whatever the width. The width is a minimum: "short padded" gives
// 1.00 with width 5 as " 1.00", and 12.35 with width 2 is not cut. Rounding carries through, so
// 9.996 becomes 10.00. A negative value that rounds to zero keeps its sign, so -0.001 gives -0.00.
// 0.125 rounds up to 0.13. 2.675 written as a double lies just below the tie and gives 2.67.
void TestCore::formatFixed_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, long double v, int w, const char* e) {
        QTest::newRow(name) << v << w << QString::fromLatin1(e);
    };
    row("12.345 w2", 12.345L, 2, "12.35");
    row("12.345 double", 12.345, 2, "12.35");
    row("123.456 w4", 123.456L, 4, "123.46");
    row("zero", 0.0L, 2, "0.00");
    row("negative zero", -0.0L, 2, "-0.00");
    row("minus one", -1.0L, 2, "-1.00");
    row("-0.001", -0.001L, 2, "-0.00");
    row("0.125 ties up", 0.125L, 2, "0.13");
    row("2.675 double below", 2.675, 2, "2.67");
    row("9.996 carries", 9.996L, 2, "10.00");
    row("0.05 leading zero", 0.05L, 2, "0.05");
    row("2.5", 2.5L, 2, "2.50");
    row("100", 100.0L, 2, "100.00");
    row("104 speed", 104.0L, 4, "104.00");
    row("200/52", 200.0L / 52.0L, 2, "3.85");
    row("1 in 70", 100.0L / 70.0L, 2, "1.43");
    row("short padded", 1.0L, 5, " 1.00");
    row("large", 123456789.125L, 4, "123456789.13");
    // About 1.3159e36 still prints in full, with the digits after the first nineteen shown as
    // zeros. 2e36 switches to exponent form, with a space standing where the minus sign would go.
    row("just below 2^120", std::ldexp(1.0L, 120) * 0.99L, 2,
        "1315935715827066714000000000000000000.00");
    row("2e36 exponent", 2e36L, 2, " 2.0E+0036");
    row("-2e36 exponent", -2e36L, 2, "-2.0E+0036");
    row("nan", std::numeric_limits<long double>::quiet_NaN(), 2, "Nan");
    row("+inf", std::numeric_limits<long double>::infinity(), 2, "+Inf");
    row("-inf", -std::numeric_limits<long double>::infinity(), 4, "-Inf");
}

void TestCore::formatFixed() {
    QFETCH(long double, value);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(FormatFixed(value, width), expected);
}

// A non-empty problem text fails initTestCase with that text as its message, and QtTest then runs
// no other slot.
void TestCore::initTestCase() {
    QVERIFY2(SessionLocaleProblem().isEmpty(), qPrintable(SessionLocaleProblem()));
}

// The figures the windows show and the store keeps read the same whatever the user's language
// settings: a decimal comma or a thousands dot must never reach them.
void TestCore::figuresInEveryLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<long double>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // Each entry is checked once per locale, so every figure must read the same under all of them.
    struct Figure {
        const char* name;
        long double value;
        int width;
        const char* expected;
    };
    // "live speed" traces as 32 / (26000 / 60000) = 73.846, which gives 73.85. "one error in 160"
    // is 0.625 and rounds up to 0.63, the same tie rule as 0.125 in formatFixed_data.
    const Figure figures[] = {
        {"live speed", 32.0L / (26000.0L / 60000.0L), 4, "73.85"},
        {"speed in the thousands", 1234.5L, 4, "1234.50"},
        {"speed in the millions", 123456789.125L, 4, "123456789.13"},
        {"error percentage", 100.0L / 36.0L, 2, "2.78"},
        {"one error in 160", 100.0L / 160.0L, 2, "0.63"},
        {"stored record 2.5", static_cast<long double>(2.5), 2, "2.50"},
        {"stored record 1 in 7", static_cast<long double>(100.0 / 7.0), 2, "14.29"},
        {"negative zero", -0.0L, 2, "-0.00"},
        {"just below 2^120", std::ldexp(1.0L, 120) * 0.99L, 2,
         "1315935715827066714000000000000000000.00"},
        {"exponent", 2e36L, 2, " 2.0E+0036"},
        {"negative exponent", -2e36L, 2, "-2.0E+0036"},
        {"four-digit exponent", 1e4000L, 2, " 1.0E+4000"},
        {"not a number", std::numeric_limits<long double>::quiet_NaN(), 2, "Nan"},
        {"+inf", std::numeric_limits<long double>::infinity(), 4, "+Inf"},
        {"-inf", -std::numeric_limits<long double>::infinity(), 2, "-Inf"},
    };
    // The row name joins locale and figure, so a failure names both.
    for (const QByteArray& locale : FigureLocales())
        for (const Figure& f : figures)
            QTest::addRow("%s %s", locale.constData(), f.name)
                << locale << f.value << f.width << QString::fromLatin1(f.expected);
}

void TestCore::figuresInEveryLocale() {
    QFETCH(QByteArray, locale);
    QFETCH(long double, value);
    QFETCH(int, width);
    QFETCH(QString, expected);
    // If ok() is false, the row fails instead of quietly running under another locale.
    const ScopedLocale session(locale);
    QVERIFY2(session.ok(), "locale not compiled: run tools/locales.sh and set LOCPATH");
    QCOMPARE(FormatFixed(value, width), expected);
}

// Ties go to the even integer: 250.5 gives 250 and 251.5 gives 252. Values off the tie go to the
// nearest integer. FormatFixed rounds ties up instead.
void TestCore::roundToEven_data() {
    QTest::addColumn<long double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("250.5") << 250.5L << 250;
    QTest::newRow("251.5") << 251.5L << 252;
    QTest::newRow("250.49") << 250.49L << 250;
    QTest::newRow("250.51") << 250.51L << 251;
}

void TestCore::roundToEven() {
    QFETCH(long double, value);
    QFETCH(int, expected);
    QCOMPARE(RoundToEven(value), expected);
}

// Bytes pass through AnsiToString before splitting. CRLF, a lone CR and a lone LF each end a line.
// A final line end adds no empty line, empty input gives no lines, and the text inside a line is
// not trimmed.
void TestCore::splitTextLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("crlf") << QByteArray("uno\r\ndue\r\n") << QStringList{"uno", "due"};
    QTest::newRow("cr only") << QByteArray("uno\rdue\r") << QStringList{"uno", "due"};
    QTest::newRow("lf only") << QByteArray("uno\ndue") << QStringList{"uno", "due"};
    // a ends at CRLF, the lone CR ends an empty line, b ends at LF, and the second LF ends another
    // empty line.
    QTest::newRow("mixed") << QByteArray("a\r\n\rb\n\nc") << QStringList{"a", "", "b", "", "c"};
    // LF then CR is not taken as one pair: each ends a line, leaving an empty one between.
    QTest::newRow("lf cr is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("no trimming") << QByteArray(" a \t\r\n") << QStringList{" a \t"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("single line end") << QByteArray("\r\n") << QStringList{""};
    // The UTF-8 byte-order mark is read as three Windows-1252 characters and stays at the head of
    // the first line.
    QTest::newRow("bom stays") << QByteArray("\xEF\xBB\xBFx\r\n")
                               << QStringList{QString::fromUtf8("\xC3\xAF\xC2\xBB\xC2\xBFx")};
    QTest::newRow("cp1252 accents")
        << QByteArray("citt\xE0 \x80\x85") << QStringList{QString::fromUtf8("città €…")};
}

void TestCore::splitTextLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitTextLines(AnsiToString(bytes)), lines);
}

// Converting every byte from 0 to 255 must give 256 characters and convert back to the same bytes.
// Bytes 0x81 and 0x9D, which Windows-1252 leaves undefined, become the code points of equal value.
// A character with no Windows-1252 byte becomes '?', while € goes back to 0x80.
void TestCore::ansiRoundTrip() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    QString text = AnsiToString(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(StringToAnsi(text), all);
    QCOMPARE(text.at(0x81).unicode(), char16_t(0x0081));
    QCOMPARE(text.at(0x9D).unicode(), char16_t(0x009D));
    QCOMPARE(StringToAnsi(QString::fromUtf8("ł€")), QByteArray("?\x80"));
}

// The path points into an empty temporary folder, so the file is absent. The message must carry
// the full path as passed. An exception of another type is not caught here and fails the slot.
void TestCore::loadMissingFileNamesFullPath() {
    QTemporaryDir dir;
    const QString path = dir.filePath("txt_list.txt");
    try {
        LoadSentenceFile(path);
        QFAIL("no error for a missing file");
    } catch (const EFOpenError& e) {
        QCOMPARE(e.Message(), "Cannot open file " + path);
    }
}

// Any Exception is accepted; only its message is checked, and it must mention the folder.
void TestCore::loadFolderFails() {
    QTemporaryDir dir;
    try {
        LoadSentenceFile(dir.path());
        QFAIL("no error for a folder");
    } catch (const Exception& e) {
        QVERIFY(e.Message().contains(dir.path()));
    }
}

// Outcomes read "lines N" or "error <message>". Refusals share the "Cannot open file <path>: "
// prefix followed by the reason. A dangling link gives the bare message with no reason.
void TestCore::loadOnlyBoundedRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome"); // what the load gave; %1 stands for the path
    const QString refused = QStringLiteral("error Cannot open file %1: ");
    QTest::newRow("regular") << "regular"
                             << "lines 2";
    QTest::newRow("largest allowed") << "largest"
                                     << "lines 1";
    QTest::newRow("one byte more") << "oversized" << refused + "it is larger than 1048576 bytes";
    QTest::newRow("folder") << "folder" << refused + "it is a folder";
    QTest::newRow("fifo") << "fifo" << refused + "it is not a regular file";
    QTest::newRow("link to /dev/zero") << "zero" << refused + "it is not a regular file";
    QTest::newRow("link to /dev/null") << "null" << refused + "it is not a regular file";
    QTest::newRow("dangling link") << "dangling"
                                   << "error Cannot open file %1";
}

// The kind column picks what is placed at the path before the load: file contents, a folder, a
// FIFO, or a symbolic link.
void TestCore::loadOnlyBoundedRegularFiles() {
    // Each load runs in a child with a deadline and a memory limit: a loader that waits for a
    // writer or reads an endless device fails here instead of hanging.
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("txt_list.txt"));
    // Writes the whole byte array to the path, checking that every byte was written.
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    };
    // "largest" writes 5 + (kMaxSentenceFileBytes − 7) + 2 bytes, exactly the limit. Its expected
    // count of 1 shows the long line of x is not among the kept lines. "oversized" writes 5 +
    // (limit − 4), one byte over, matching the 1048576 in its expected message.
    if (kind == "regular")
        write("uno\r\ndue\r\n");
    else if (kind == "largest")
        write("uno\r\n" + QByteArray(kMaxSentenceFileBytes - 7, 'x') + "\r\n");
    else if (kind == "oversized")
        write("uno\r\n" + QByteArray(kMaxSentenceFileBytes - 4, 'x'));
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == "null")
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    else if (kind == "dangling")
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    // finished is false when the child gave no answer in time; its partial outcome is then put in
    // the failure text.
    const BoundedLoadResult got = LoadSentenceFileBounded(path);
    QVERIFY2(got.finished, qPrintable(QStringLiteral("no answer in time: ") + got.outcome));
    // The path is put into the expected text only for rows whose outcome holds %1.
    QCOMPARE(got.outcome, outcome.contains(QLatin1String("%1")) ? outcome.arg(path) : outcome);
}

void TestCore::sentencesThatDoNotShowWhole() {
    // What the label cannot show whole is left out and counted with the other reasons; a line
    // already too long is not measured.
    QStringList measured;
    // Records every line handed to the measure and treats at most five characters as fitting.
    const auto fits = [&](const QString& line) {
        measured << line;
        return line.size() <= 5;
    };
    const QByteArray bytes = "corta\r\nlunghetta\r\n\tx\r\n\r\nanche\r\n" +
                             QByteArray(kMaxSentenceLength + 1, 'y') + "\r\nancora lunga";
    // Tracing the bytes: corta fits and is kept. lunghetta is measured and does not fit. "\tx" is
    // a control line, and the empty line is blank; neither is measured. anche is kept. The y line
    // is overlong and not measured. "ancora lunga" is measured and does not fit. That makes
    // unshown 2 and 5 left out in all.
    const SentenceFile file = ParseSentenceFile(bytes, fits);
    QCOMPARE(file.lines, (QStringList{"corta", "anche"}));
    QCOMPARE(measured, (QStringList{"corta", "lunghetta", "anche", "ancora lunga"}));
    QCOMPARE(file.unshown, 2);
    QCOMPARE(file.LeftOut(), 5);
    QCOMPARE(LeftOutText(file),
             QString::fromUtf8("Sono state escluse 5 righe che non si possono scrivere: 1 vuota, "
                               "1 con tabulazioni o altri caratteri di controllo, 1 più lunga di "
                               "%1 caratteri, 2 che non stanno per intero nel riquadro della "
                               "frase.")
                 .arg(kMaxSentenceLength));
    // A file with only one unshown line switches the summary to the singular wording.
    SentenceFile one;
    one.unshown = 1;
    QCOMPARE(LeftOutText(one),
             QString::fromUtf8("È stata esclusa 1 riga che non si può scrivere: 1 che non sta per "
                               "intero nel riquadro della frase."));
}

// Builds main with a non-GUI application. The moc include lets the Q_OBJECT class declared in this
// .cpp compile. The slot bodies below it are ordinary member definitions.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"

void TestCore::sentenceFile_data() {
    // A file counts as UTF-8 only if all of it decodes as UTF-8, after dropping a leading
    // byte-order mark; otherwise every byte is read as Windows-1252. Each left-out line adds to
    // exactly one of the blank, control or overlong counts.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("blank");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("overlong");
    const QString citta = QString::fromUtf8("città");
    QTest::newRow("utf-8") << QByteArray("citt\xC3\xA0\nperch\xC3\xA9\n")
                           << QStringList{citta, QString::fromUtf8("perché")} << 0 << 0 << 0;
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF"
                                                  "citt\xC3\xA0\r\n\xE2\x82\xAC 5")
                                    << QStringList{citta, QString::fromUtf8("€ 5")} << 0 << 0 << 0;
    QTest::newRow("bom and ascii")
        << QByteArray("\xEF\xBB\xBFuno\r\ndue") << QStringList{"uno", "due"} << 0 << 0 << 0;
    QTest::newRow("windows-1252") << QByteArray("citt\xE0\r\n\x80 5 \x93ok\x94")
                                  << QStringList{citta, QString::fromUtf8("€ 5 “ok”")} << 0 << 0
                                  << 0;
    // One Windows-1252 byte makes the whole file Windows-1252, its UTF-8 pairs included.
    QTest::newRow("mixed") << QByteArray("citt\xC3\xA0\r\ncitt\xE0")
                           << QStringList{QString::fromUtf8("cittÃ "), citta} << 0 << 0 << 0;
    // The bytes after the mark are not valid UTF-8, so the mark is read as Windows-1252 too and
    // stays at the start of the line.
    QTest::newRow("bom then windows-1252")
        << QByteArray("\xEF\xBB\xBF"
                      "citt\xE0")
        << QStringList{QString::fromUtf8("ï»¿città")} << 0 << 0 << 0;
    // C0 AF is an overlong encoding, so the file is not UTF-8 and both bytes become Windows-1252
    // letters.
    QTest::newRow("overlong utf-8 form is not utf-8")
        << QByteArray("a\xC0\xAF") << QStringList{QString::fromUtf8("aÀ¯")} << 0 << 0 << 0;
    // The empty line, the line of spaces and the lone no-break space byte each count as blank,
    // giving 3.
    QTest::newRow("blank lines") << QByteArray("uno\r\n\r\n   \r\n\xA0\r\ndue\r\n")
                                 << QStringList{"uno", "due"} << 3 << 0 << 0;
    QTest::newRow("tabs") << QByteArray("uno\tdue\r\ntre\r\n\tquattro") << QStringList{"tre"} << 0
                          << 2 << 0;
    // The explicit length of 9 keeps the NUL and the bytes after it in the array. Only the b\0c
    // line is left out.
    QTest::newRow("nul leaves out its line only")
        << QByteArray("a\r\nb\0c\r\nd", 9) << QStringList{"a", "d"} << 0 << 1 << 0;
    // The file is not UTF-8, so 0x81 becomes U+0081, which counts as a control like ESC, BEL and
    // DEL.
    QTest::newRow("other controls") << QByteArray("esc\x1B\nbell\x07\ndel\x7F\nundefined\x81\nok")
                                    << QStringList{"ok"} << 0 << 4 << 0;
    // U+2028 does not end a line. It puts its whole line, a and b together, among the control
    // lines.
    QTest::newRow("unicode line separator") << QByteArray("a\xE2\x80\xA8"
                                                          "b\nc")
                                            << QStringList{"c"} << 0 << 1 << 0;
    // The doubled CR gives one empty line, counted as blank and not kept.
    QTest::newRow("cr only") << QByteArray("uno\rdue\r\rtre\r") << QStringList{"uno", "due", "tre"}
                             << 1 << 0 << 0;
    QTest::newRow("final line end adds nothing")
        << QByteArray("uno\r\n") << QStringList{"uno"} << 0 << 0 << 0;
    QTest::newRow("spaces kept") << QByteArray(" a b ") << QStringList{" a b "} << 0 << 0 << 0;
    const QByteArray longest(kMaxSentenceLength, 'x');
    // A line of exactly kMaxSentenceLength is kept. One character more is overlong, and so is the
    // line of 2^20 z, giving 2.
    QTest::newRow("longest kept, one more left out")
        << QByteArray(longest + "\n" + longest + "y\n" + QByteArray(1 << 20, 'z'))
        << QStringList{QString::fromLatin1(longest)} << 0 << 0 << 2;
    // The bound counts characters, not the bytes UTF-8 takes for them.
    QByteArray accented;
    // Each à takes two bytes, so this line is twice kMaxSentenceLength bytes but still within the
    // bound.
    for (int i = 0; i < kMaxSentenceLength; ++i)
        accented += "\xC3\xA0";
    QTest::newRow("bound in characters")
        << accented << QStringList{QString(kMaxSentenceLength, QChar(0xE0))} << 0 << 0 << 0;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << 0 << 0 << 0;
}

void TestCore::sentenceFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(int, blank);
    QFETCH(int, control);
    QFETCH(int, overlong);
    const SentenceFile file = ParseSentenceFile(bytes);
    QCOMPARE(file.lines, lines);
    QCOMPARE(file.blank, blank);
    QCOMPARE(file.control, control);
    QCOMPARE(file.overlong, overlong);
}

void TestCore::oddCharacters_data() {
    // One line in UTF-8 between two plain ones: kept as the keyboard types it, or left out and
    // counted when it holds something the label would not show as it is typed.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("kept"); // empty when left out
    // No-break, narrow no-break and ideographic spaces are kept as plain spaces.
    QTest::newRow("no-break space") << QByteArray("due\xC2\xA0parole") << "due parole";
    QTest::newRow("narrow no-break space") << QByteArray("10\xE2\x80\xAF"
                                                         "000 euro")
                                           << "10 000 euro";
    QTest::newRow("ideographic space") << QByteArray("a\xE3\x80\x80"
                                                     "b")
                                       << "a b";
    // A letter followed by a combining grave or acute is joined into the single accented letter.
    QTest::newRow("combining grave composes")
        << QByteArray("citta\xCC\x80 e perche\xCC\x81") << QString::fromUtf8("città e perché");
    // With no single letter for q plus acute, the whole line is left out.
    QTest::newRow("combining mark without precomposed form")
        << QByteArray("q\xCC\x81uasi") << QString();
    QTest::newRow("lone combining mark") << QByteArray("\xCC\x81"
                                                       "accento")
                                         << QString();
    // Soft hyphen, zero-width characters, an inner byte-order mark, direction controls,
    // private-use and unassigned code points each leave their line out.
    QTest::newRow("soft hyphen") << QByteArray("inter\xC2\xAD"
                                               "ruttore")
                                 << QString();
    QTest::newRow("zero-width space") << QByteArray("due\xE2\x80\x8B"
                                                    "parole")
                                      << QString();
    QTest::newRow("zero-width joiner") << QByteArray("a\xE2\x80\x8D"
                                                     "b")
                                       << QString();
    QTest::newRow("word joiner") << QByteArray("a\xE2\x81\xA0"
                                               "b")
                                 << QString();
    QTest::newRow("byte-order mark inside") << QByteArray("a\xEF\xBB\xBF"
                                                          "b")
                                            << QString();
    QTest::newRow("right-to-left override") << QByteArray("\xE2\x80\xAE"
                                                          "olleh")
                                            << QString();
    QTest::newRow("right-to-left mark") << QByteArray("a\xE2\x80\x8F"
                                                      "b")
                                        << QString();
    QTest::newRow("first strong isolate") << QByteArray("a\xE2\x81\xA8"
                                                        "b")
                                          << QString();
    QTest::newRow("private use") << QByteArray("a\xEE\x80\x80"
                                               "b")
                                 << QString();
    QTest::newRow("unassigned") << QByteArray("a\xF0\xAF\xBF\xBF"
                                              "b")
                                << QString();
    QTest::newRow("accented letters and quotes stay")
        << QByteArray("\xC3\x88 l\xE2\x80\x99ora: \xE2\x80\x9Cs\xC3\xAC\xE2\x80\x9D")
        << QString::fromUtf8("È l’ora: “sì”");
}

// The odd line sits between two plain ones. The expected list puts kept at index 1 when it is not
// empty. Invisible is the only reason here, so LeftOut must equal it.
void TestCore::oddCharacters() {
    QFETCH(QByteArray, line);
    QFETCH(QString, kept);
    const SentenceFile file = ParseSentenceFile("prima\n" + line + "\nultima");
    QStringList lines = {QStringLiteral("prima"), QStringLiteral("ultima")};
    if (!kept.isEmpty())
        lines.insert(1, kept);
    QCOMPARE(file.lines, lines);
    QCOMPARE(file.invisible, kept.isEmpty() ? 1 : 0);
    QCOMPARE(file.LeftOut(), kept.isEmpty() ? 1 : 0);
    if (kept.isEmpty())
        QCOMPARE(LeftOutText(file),
                 QString::fromUtf8("È stata esclusa 1 riga che non si può scrivere: 1 con "
                                   "caratteri invisibili, segni di direzione del testo o accenti "
                                   "staccati dalla lettera."));
}

// All counts zero give an empty text. A reason with count zero is left out of the list. Each
// reason and the total agree in number: "1 vuota" but "2 vuote", and 2 + 1 + 3 = 6 righe.
void TestCore::leftOutText_data() {
    QTest::addColumn<int>("blank");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("overlong");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << 0 << 0 << QString();
    QTest::newRow("one") << 1 << 0 << 0
                         << QString::fromUtf8("È stata esclusa 1 riga che non si può scrivere: 1 "
                                              "vuota.");
    QTest::newRow("all reasons")
        << 2 << 1 << 3
        << QString::fromUtf8("Sono state escluse 6 righe che non si possono scrivere: 2 vuote, 1 "
                             "con tabulazioni o altri caratteri di controllo, 3 più lunghe di "
                             "%1 caratteri.")
               .arg(kMaxSentenceLength);
}

// Only the three counts are set on a default SentenceFile; the others keep the values it starts
// with.
void TestCore::leftOutText() {
    QFETCH(int, blank);
    QFETCH(int, control);
    QFETCH(int, overlong);
    QFETCH(QString, text);
    SentenceFile file;
    file.blank = blank;
    file.control = control;
    file.overlong = overlong;
    QCOMPARE(LeftOutText(file), text);
}
