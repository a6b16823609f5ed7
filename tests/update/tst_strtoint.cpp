// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Exceptions.h"
#include "StrToInt.h"
#include <QtTest>

// Data-driven tests of StrToInt. Each row from converts_data must give its value. Each row from
// rejects_data must throw EConvertError with a message that quotes the input unchanged.
class TestStrToInt : public QObject {
    Q_OBJECT
private slots:
    void converts_data();
    void converts();
    void rejects_data();
    void rejects();
};

// Accepted forms are plain blanks before an optional sign, any number of leading zeros, and hex
// after a `$`, `x`, `X`, `0x` or `0X` prefix, across the whole signed 32-bit range. For example,
// "$1F" is 1*16 + 15 = 31.
void TestStrToInt::converts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("00") << "00" << 0;
    QTest::newRow("09") << "09" << 9;
    QTest::newRow("many leading zeros") << "000000000000000000012" << 12;
    QTest::newRow("blank before") << " 12" << 12;
    QTest::newRow("blanks before sign") << "   -7" << -7;
    QTest::newRow("plus") << "+8" << 8;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("max") << "2147483647" << 2147483647;
    QTest::newRow("+max") << "+2147483647" << 2147483647;
    // The magnitude 2147483648 is above INT32_MAX, yet with the minus sign it must still convert,
    // to INT32_MIN.
    QTest::newRow("min") << "-2147483648" << int(INT32_MIN);
    QTest::newRow("$ hex") << "$1F" << 31;
    QTest::newRow("$ lower hex") << "$ff" << 255;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "X1F" << 31;
    QTest::newRow("0x hex") << "0x1F" << 31;
    QTest::newRow("0X hex") << "0Xa" << 10;
    QTest::newRow("blank before hex") << " $10" << 16;
    // Leading zeros after the hex prefix do not count against the range, so a long text can still
    // hold INT32_MAX.
    QTest::newRow("hex leading zeros") << "$00000000007FFFFFFF" << 2147483647;
    QTest::newRow("hex max") << "$7FFFFFFF" << 2147483647;
}

void TestStrToInt::converts() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(StrToInt(text), int32_t(value));
}

// Rejected inputs include trailing or inner blanks, tabs, signs placed before a hex prefix, values
// one past either end of the range, and digits outside ASCII.
void TestStrToInt::rejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("plus only") << "+";
    QTest::newRow("minus only") << "-";
    QTest::newRow("blank after") << "12 ";
    QTest::newRow("line end after") << "9\r\n";
    QTest::newRow("tab before") << "\t12";
    QTest::newRow("blank after sign") << "- 5";
    QTest::newRow("two signs") << "--5";
    QTest::newRow("inner blank") << "1 2";
    QTest::newRow("decimal point") << "0.8";
    QTest::newRow("letters") << "abc";
    QTest::newRow("hex digit in decimal") << "1F";
    QTest::newRow("just above max") << "2147483648";
    QTest::newRow("just below min") << "-2147483649";
    QTest::newRow("far too long") << "99999999999999999999999";
    // $80000000 is 2147483648, one above INT32_MAX. It must be refused rather than wrap to a
    // negative value.
    QTest::newRow("$80000000 out of range") << "$80000000";
    QTest::newRow("$FFFFFFFF out of range") << "$FFFFFFFF";
    QTest::newRow("sign before $") << "-$10";
    QTest::newRow("plus before 0x") << "+0x10";
    QTest::newRow("$ alone") << "$";
    QTest::newRow("0x alone") << "0x";
    QTest::newRow("two prefixes") << "$0x1";
    QTest::newRow("hex letter past F") << "$1G";
    QTest::newRow("blank after hex") << "x1F ";
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\xef\xbc\x91");
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\xd9\xa1");
    QTest::newRow("superscript two") << QString::fromUtf8("\xc2\xb2");
    // The explicit length of 3 keeps the NUL inside the QString, so the text is not cut short at
    // "12".
    QTest::newRow("NUL after digits") << QString::fromLatin1("12\0", 3);
}

void TestStrToInt::rejects() {
    QFETCH(QString, text);
    try {
        int32_t v = StrToInt(text);
        // Getting here means no exception was thrown; the message shows the value that was wrongly
        // produced.
        QFAIL(qPrintable(QStringLiteral("converted to %1").arg(v)));
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
    }
}

QTEST_APPLESS_MAIN(TestStrToInt)
#include "tst_strtoint.moc"
