// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Exceptions.h"
#include "UpdateReply.h"
#include <QtTest>

namespace {
// The running version the program reports.
constexpr int32_t kMajor = 0;
// The running version, 0.8, that every row is compared against.
constexpr int32_t kMinor = 8;

// Builds the EConvertError message StrToInt gives, with the failing text quoted exactly as it
// stands.
QString notValid(const QString& text) {
    return QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value");
}
} // namespace

// Tests the update-reply handling: splitting "major.minor|address", converting and comparing the
// version with the running one, and checking and trimming the download address.
class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void versions_data();
    void versions();
    void split_data();
    void split();
    void conversionFailures_data();
    void conversionFailures();
    void comparesSigned32Bit();
    void openableAddress_data();
    void openableAddress();
    void addressToOpen_data();
    void addressToOpen();
};

// A reply is newer when its (major, minor) pair is above (0, 8), compared as numbers with major
// first. For example, "0.10" has minor 10 > 8, so it is newer even though the text "0.10" sorts
// before "0.8".
void TestUpdate::versions_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("address");
    QTest::newRow("same 0.8") << "0.8|x" << false << 0 << 8 << "x";
    QTest::newRow("newer minor 0.9") << "0.9|http://h/d" << true << 0 << 9 << "http://h/d";
    QTest::newRow("newer major 1.0") << "1.0|http://h/d" << true << 1 << 0 << "http://h/d";
    QTest::newRow("0.10 as numbers") << "0.10|http://h/d" << true << 0 << 10 << "http://h/d";
    QTest::newRow("older 0.7") << "0.7|http://h/d" << false << 0 << 7 << "http://h/d";
    // Major -1 is below 0, so the reply is older whatever its minor.
    QTest::newRow("negative major -1.9") << "-1.9|http://h/d" << false << -1 << 9 << "http://h/d";
    QTest::newRow("00.09 shows 0.9") << "00.09|http://h/d" << true << 0 << 9 << "http://h/d";
    QTest::newRow("blank before major") << " 0.9|a" << true << 0 << 9 << "a";
    // A blank before the minor is accepted because StrToInt skips leading blanks.
    QTest::newRow("blank before minor") << "0. 9|a" << true << 0 << 9 << "a";
    QTest::newRow("hex minor") << "0.$A|a" << true << 0 << 10 << "a";
    QTest::newRow("empty address") << "0.9|" << true << 0 << 9 << "";
    // The verdict keeps the address verbatim, line end included; only DownloadAddressToOpen trims
    // it.
    QTest::newRow("line end kept") << "0.9|http://h/d\r\n" << true << 0 << 9 << "http://h/d\r\n";
    // Only the first dot and the first bar after it split the reply, so later dots and bars stay
    // inside the address.
    QTest::newRow("later separators in address")
        << "1.2|http://h/v1.2/d|x.zip" << true << 1 << 2 << "http://h/v1.2/d|x.zip";
    QTest::newRow("8-bit address") << QString::fromUtf8("0.9|http://h/\xc3\xa8") << true << 0 << 9
                                   << QString::fromUtf8("http://h/\xc3\xa8");
}

void TestUpdate::versions() {
    QFETCH(QString, reply);
    QFETCH(bool, newer);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, address);
    UpdateVerdict v = EvaluateUpdateReply(reply, kMajor, kMinor);
    QCOMPARE(v.newer, newer);
    QCOMPARE(v.major, major);
    QCOMPARE(v.minor, minor);
    QCOMPARE(v.address, address);
}

// SplitUpdateReply cuts at the first '.', then at the first '|' after that dot, and trims nothing.
// If either cut is not found, all three parts come back empty.
void TestUpdate::split_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("majorText");
    QTest::addColumn<QString>("minorText");
    QTest::addColumn<QString>("address");
    QTest::newRow("whole form") << "0.9|http://h/d\r\n"
                                << "0"
                                << "9"
                                << "http://h/d\r\n";
    QTest::newRow("blanks kept") << " 0 . 9 | a "
                                 << " 0 "
                                 << " 9 "
                                 << " a ";
    QTest::newRow("first dot, first bar after it") << "1.2.3|a|b"
                                                   << "1"
                                                   << "2.3"
                                                   << "a|b";
    // The first dot is at index 3, so the major is "0|x". The next bar, at index 5, leaves "9" as
    // the minor and "y" as the address.
    QTest::newRow("bar before dot") << "0|x.9|y"
                                    << "0|x"
                                    << "9"
                                    << "y";
    // A dot is found but no bar follows it, so every part is empty, including the major.
    QTest::newRow("no bar after dot") << "0|9.1"
                                      << "0|9"
                                      << ""
                                      << "";
    QTest::newRow("no bar") << "0.9"
                            << "0"
                            << ""
                            << "";
    QTest::newRow("no dot") << "9|http://h/d"
                            << ""
                            << ""
                            << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("separators only") << ".|"
                                     << ""
                                     << ""
                                     << "";
}

void TestUpdate::split() {
    QFETCH(QString, reply);
    QFETCH(QString, majorText);
    QFETCH(QString, minorText);
    QFETCH(QString, address);
    UpdateReply parts = SplitUpdateReply(reply);
    QCOMPARE(parts.majorText, majorText);
    QCOMPARE(parts.minorText, minorText);
    QCOMPARE(parts.address, address);
}

// Each failure must surface as the EConvertError of the part that failed, quoting that part's
// text. An unsplittable reply therefore reports the empty major.
void TestUpdate::conversionFailures_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty reply") << ""
                                 << "'' is not a valid integer value";
    QTest::newRow("blank after major") << "0 .9|a" << notValid("0 ");
    QTest::newRow("blank after minor") << "0.9 |a" << notValid("9 ");
    // Major is converted first: its failure is the one reported.
    QTest::newRow("both bad, major named") << "a.b|c" << notValid("a");
    QTest::newRow("bar before dot") << "0|x.9|y" << notValid("0|x");
    // Without a bar the split yields empty parts, and the empty major fails first.
    QTest::newRow("no bar") << "0.9" << notValid("");
    QTest::newRow("no bar, line end") << "0.9\r\n" << notValid("");
    QTest::newRow("no dot") << "1|http://h/d" << notValid("");
    QTest::newRow("empty minor") << "0.|a" << notValid("");
    // 2147483648 is one above INT32_MAX, so the minor fails even though the major is fine.
    QTest::newRow("minor out of range") << "0.2147483648|a" << notValid("2147483648");
    // With no dot or bar, the page splits into empty parts, and the message names the empty major.
    QTest::newRow("html error page") << "<html>404</html>" << notValid("");
}

void TestUpdate::conversionFailures() {
    QFETCH(QString, reply);
    QFETCH(QString, message);
    try {
        EvaluateUpdateReply(reply, kMajor, kMinor);
        QFAIL("converted");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message(), message);
    }
}

// Compares at the ends of the signed range. For example, minor -1 against a running minor of
// -2147483648 must count as newer, which a signed comparison gives directly.
void TestUpdate::comparesSigned32Bit() {
    // Extremes of the range compare as signed numbers, with no wrap-around.
    QVERIFY(EvaluateUpdateReply("2147483647.0|a", 2147483646, 2147483647).newer);
    QVERIFY(!EvaluateUpdateReply("-2147483648.2147483647|a", 0, 0).newer);
    QVERIFY(EvaluateUpdateReply("0.-1|a", 0, -2147483647 - 1).newer);
    QVERIFY(!EvaluateUpdateReply("5.9|a", 5, 9).newer);
    // The major decides first: 4 < 5 makes the reply older even though minor 99 > 0.
    QVERIFY(!EvaluateUpdateReply("4.99|a", 5, 0).newer);
}

// Only an http or https scheme, in any letter case, passes. It must start at index 0 and be
// followed by two slashes or two backslashes and a non-empty host. Anything after the host, such
// as a line end, is allowed.
void TestUpdate::openableAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("openable");
    QTest::newRow("http") << "http://h/d.zip" << true;
    QTest::newRow("https") << "https://h/d.zip" << true;
    QTest::newRow("backslashes, upper case") << "HTTP:\\\\host\\x" << true;
    QTest::newRow("mixed case https") << "hTTpS://h" << true;
    QTest::newRow("line end after path") << "http://h/d\r\n" << true;
    QTest::newRow("local file url") << "file:///etc/passwd" << false;
    QTest::newRow("program path") << "/usr/bin/xterm" << false;
    QTest::newRow("windows program") << "C:\\Windows\\System32\\cmd.exe" << false;
    QTest::newRow("relative program") << "xterm" << false;
    QTest::newRow("mailto") << "mailto:a@b.c" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("scheme only") << "http://" << false;
    QTest::newRow("no host") << "http:///etc/passwd" << false;
    QTest::newRow("blank before") << " http://h/d" << false;
    QTest::newRow("http without slashes") << "http:h/d" << false;
    QTest::newRow("ftp") << "ftp://h/d" << false;
    QTest::newRow("scheme inside path") << "file:///tmp/http://h" << false;
}

void TestUpdate::openableAddress() {
    QFETCH(QString, address);
    QFETCH(bool, openable);
    QCOMPARE(IsOpenableDownloadAddress(address), openable);
}

// Trailing whitespace (blanks, tabs, CR, LF and no-break space) is stripped from the end only.
// Leading and inner characters stay, and an all-blank address becomes empty.
void TestUpdate::addressToOpen_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::newRow("as it stands") << "http://h/d.zip"
                                  << "http://h/d.zip";
    QTest::newRow("CR LF") << "http://h/d\r\n"
                           << "http://h/d";
    QTest::newRow("LF") << "http://h/d\n"
                        << "http://h/d";
    QTest::newRow("CR") << "http://h/d\r"
                        << "http://h/d";
    QTest::newRow("blanks, tabs and line ends") << "http://h/d \t\r\n\r\n \n"
                                                << "http://h/d";
    // U+00A0 is treated as whitespace at the end and removed like a blank.
    QTest::newRow("no-break space (0xA0)") << "http://h/d\u00a0"
                                           << "http://h/d";
    QTest::newRow("blank inside stays") << "http://h/a b\r\n"
                                        << "http://h/a b";
    QTest::newRow("line end inside stays") << "http://h/a\r\nb"
                                           << "http://h/a\r\nb";
    QTest::newRow("blank before stays") << " http://h/d"
                                        << " http://h/d";
    QTest::newRow("only blanks") << " \r\n"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUpdate::addressToOpen() {
    QFETCH(QString, address);
    QFETCH(QString, opened);
    QCOMPARE(DownloadAddressToOpen(address), opened);
}

QTEST_APPLESS_MAIN(TestUpdate)
#include "tst_update.moc"
