// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The records writer's protocol: requests and replies go through whole, and every request
// outside the protocol or its bounds is refused, whatever its bytes.
#include "WriterProtocol.h"
#include <QtTest>
#include <cmath>

namespace {

// Converts each entry to a UTF-8 std::string, in the same order, so a data row's arguments reach
// ParseRequest in the form the writer receives them.
std::vector<std::string> Args(const QStringList& list) {
    std::vector<std::string> args;
    for (const QString& a : list)
        args.push_back(a.toStdString());
    return args;
}

// Builds the two lines of an offer's input, each ending in a newline: Offer("1 5 -", "1 1p+0 -")
// gives "speed 1 5 -\nrate 1 1p+0 -\n", so a row can change one field and keep the rest valid.
std::string Offer(const char* speed, const char* rate) {
    return std::string("speed ") + speed + "\nrate " + rate + "\n";
}

} // namespace

// QtTest runs each slot once for every row its matching _data slot adds, and the slot reads that
// row's columns with QFETCH.
class TestWriterProtocol : public QObject {
    Q_OBJECT
private slots:
    void offersGoThroughWhole_data();
    void offersGoThroughWhole();
    void requestsRefused_data();
    void requestsRefused();
    void repliesGoThroughWhole();
    void repliesRefused_data();
    void repliesRefused();
};

// The rows reach the edges of what must be accepted: speed 0 and 2147483647, a rate above 100, a
// holder of exactly kMaxHolderBytes, an empty holder, and holders with bytes above 0x7f.
void TestWriterProtocol::offersGoThroughWhole_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("rateAsDouble");
    QTest::addColumn<QByteArray>("holder");
    QTest::newRow("plain") << 412 << 1.5 << QByteArray("Ada");
    QTest::newRow("accents and euro") << 0 << 0.0 << QByteArray("Nicol\xe0 \x80");
    QTest::newRow("spaces and a dash") << 2147483647 << 100.0 << QByteArray("- a b -");
    QTest::newRow("more than 100 %") << 1 << 150.0 << QByteArray("x");
    QTest::newRow("longest name") << 7 << 3.25 << QByteArray(int(kMaxHolderBytes), 'n');
    QTest::newRow("empty names") << 88 << 2.0 << QByteArray();
}

// Encodes the request with RequestArguments and RequestInput, parses the result back, and requires
// the operation, the levels and the whole offer to be equal to what was sent.
void TestWriterProtocol::offersGoThroughWhole() {
    QFETCH(int, speed);
    QFETCH(double, rateAsDouble);
    QFETCH(QByteArray, holder);
    WriterRequest request;
    request.op = WriterOp::Offer;
    request.levels = {"Medium"};
    // The holder's bytes fill both name fields of the offer. The added 1/3 * 2^-60 is about
    // 2.9e-19, far below a double's spacing near 1.5 (about 2.2e-16), so the equality below holds
    // only if the rate is not narrowed on the way.
    request.offer = {true, speed, holder.toStdString(), true,
                     // Extended precision survives: a third of the double is not a double.
                     static_cast<long double>(rateAsDouble) + 1.0L / 3.0L * 0x1p-60L,
                     holder.toStdString()};
    std::string why;
    // ParseRequest returns an empty result on refusal and leaves the reason in why, which QVERIFY2
    // prints when the check fails.
    const auto parsed = ParseRequest(RequestArguments(request), RequestInput(request), why);
    QVERIFY2(parsed, why.c_str());
    QCOMPARE(parsed->op, WriterOp::Offer);
    QCOMPARE(parsed->levels, request.levels);
    QVERIFY(parsed->offer == request.offer);
}

// Each row pairs the command-line arguments and the standard input with the exact reason
// ParseRequest must give. "01" is refused as unknown-version, so the version must be the text "1"
// itself. Levels are matched by case and refused when they hold path or quote characters.
void TestWriterProtocol::requestsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("why");
    // The rows that test the input share these valid arguments, so the parse always gets as far as
    // the offer's lines.
    const QStringList offer = {"1", "offer", "Easy"};
    auto row = [&](const char* name, const QStringList& args, const std::string& input,
                   const char* why) {
        QTest::newRow(name) << args << QByteArray::fromStdString(input) << QString::fromLatin1(why);
    };
    row("no arguments", {}, "", "unknown-version");
    row("a later version", {"2", "read", "Easy"}, "", "unknown-version");
    row("a padded version", {"01", "read", "Easy"}, "", "unknown-version");
    row("no operation", {"1"}, "", "no-operation");
    row("unknown operation", {"1", "write", "Easy"}, "", "unknown-operation");
    row("level in lower case", {"1", "read", "easy"}, "", "bad-level");
    row("level with a path", {"1", "read", "..\\Easy"}, "", "bad-level");
    row("level with SQL", {"1", "read", "Easy' OR 1=1 --"}, "", "bad-level");
    row("repeated level", {"1", "read", "Easy", "Hard", "Easy"}, "", "repeated-level");
    row("read of nothing", {"1", "read"}, "", "wrong-levels");
    row("offer of two levels", {"1", "offer", "Easy", "Hard"}, "", "wrong-levels");
    row("delete of a level", {"1", "delete-all", "Easy"}, "", "wrong-levels");
    row("input to a read", {"1", "read", "Easy"}, "x\n", "unexpected-input");
    row("no figures", offer, "", "bad-offer");
    row("no final newline", offer, "speed 1 5 -\nrate 1 1p+0 -", "bad-offer");
    row("truncated", offer, "speed 1 5 -\n", "bad-offer");
    row("a third line", offer, Offer("1 5 -", "1 1p+0 -") + "end\n", "bad-offer");
    row("lines swapped", offer, "rate 1 1p+0 -\nspeed 1 5 -\n", "bad-offer");
    // Split on single spaces, "1  5 -" has four fields, one too many for the line, so it is
    // bad-offer and not bad-speed.
    row("two spaces", offer, Offer("1  5 -", "1 1p+0 -"), "bad-offer");
    // The \r stays on the last field of the speed line, so the name field reads "-\r". That is why
    // the reason is bad-name.
    row("carriage return", offer, "speed 1 5 -\r\nrate 1 1p+0 -\n", "bad-name");
    row("flag 2", offer, Offer("2 5 -", "1 1p+0 -"), "bad-offer");
    row("negative speed", offer, Offer("1 -1 -", "1 1p+0 -"), "bad-speed");
    // 2147483648 is one more than the largest int, which the first test accepts.
    row("speed past 32 bits", offer, Offer("1 2147483648 -", "1 1p+0 -"), "bad-speed");
    row("speed with a plus", offer, Offer("1 +5 -", "1 1p+0 -"), "bad-speed");
    row("speed in hex", offer, Offer("1 0x10 -", "1 1p+0 -"), "bad-speed");
    row("speed as a float", offer, Offer("1 5.0 -", "1 1p+0 -"), "bad-speed");
    row("rate not a number", offer, Offer("1 5 -", "1 nan -"), "bad-rate");
    row("rate infinite", offer, Offer("1 5 -", "1 inf -"), "bad-rate");
    row("rate negative", offer, Offer("1 5 -", "1 -1p+0 -"), "bad-rate");
    row("rate minus zero", offer, Offer("1 5 -", "1 -0p+0 -"), "bad-rate");
    // The rate's digits are a hexadecimal float with no 0x: "1p+0" is 1, and 2^31 ("1p+31") is
    // already past the bound.
    row("rate past the bound", offer, Offer("1 5 -", "1 1p+31 -"), "bad-rate");
    row("rate with a 0x", offer, Offer("1 5 -", "1 0x1p+0 -"), "bad-rate");
    row("rate with a decimal comma", offer, Offer("1 5 -", "1 1,8p+1 -"), "bad-rate");
    // Unlike the doubled space in the speed row, here the fields are "1", "" and "-". The count is
    // right and only the empty rate is wrong, so the reason is bad-rate.
    row("rate empty", offer, Offer("1 5 -", "1  -"), "bad-rate");
    // Names are pairs of lower-case hexadecimal digits, with "-" for none. Odd digit counts, upper
    // case, a NUL byte, and the bytes 0x81 and 0x9d are refused.
    row("name of odd length", offer, Offer("1 5 416", "1 1p+0 -"), "bad-name");
    row("name in upper case hex", offer, Offer("1 5 4A", "1 1p+0 -"), "bad-name");
    row("name with a NUL", offer, Offer("1 5 410042", "1 1p+0 -"), "bad-name");
    row("name with byte 81", offer, Offer("1 5 81", "1 1p+0 -"), "bad-name");
    row("name with byte 9d", offer, Offer("1 5 -", "1 1p+0 9d"), "bad-name");
    // This gives 2 * (kMaxHolderBytes + 1) digits, which is one byte longer than the longest name
    // the first test accepts.
    row("name too long", offer,
        Offer(("1 5 " + std::string(2 * (kMaxHolderBytes + 1), '6')).c_str(), "1 1p+0 -"),
        "bad-name");
    // kMaxRequestBytes + 1 newlines are refused as too-long rather than bad-offer, so the size is
    // judged before any line is read.
    row("oversized input", offer, std::string(kMaxRequestBytes + 1, '\n'), "too-long");
}

// Each row must be refused, and only with the reason the row names.
void TestWriterProtocol::requestsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, why);
    std::string reason;
    const auto parsed = ParseRequest(Args(args), input.toStdString(), reason);
    QVERIFY(!parsed);
    QCOMPARE(QString::fromStdString(reason), why);
}

// Three round trips through EncodeReply and ParseReply: a read of two levels, the flags of a
// stored offer, and two kinds of failure.
void TestWriterProtocol::repliesGoThroughWhole() {
    WriterRequest read;
    // Reply levels match the request's levels by position. Hard comes first and Easy second, and
    // the nullopt for Easy must come back as absent.
    read.levels = {"Hard", "Easy"};
    WriterReply reply;
    // The fourth value has 70000 bytes, more than kMaxReportedValueBytes, so it is the one that
    // arrives cut.
    LevelValues hard{SpeedValue(412), RateValue(0.1), HolderValue("Bea \xe8"),
                     StoredValue{true, 7, std::string(70000, '\x01')}};
    reply.levels = {hard, std::nullopt};
    std::string why;
    const auto parsed = ParseReply(read, EncodeReply(read, reply), why);
    QVERIFY2(parsed, why.c_str());
    // size_t(2) gives both arguments the same type, as QCOMPARE needs.
    QCOMPARE(parsed->levels.size(), size_t(2));
    QVERIFY(!parsed->levels[1]);
    QVERIFY(parsed->levels[0]->speed == hard.speed);
    QVERIFY(parsed->levels[0]->rate == hard.rate);
    QVERIFY(parsed->levels[0]->speedHolder == hard.speedHolder);
    // A value longer than any record arrives cut, with its type.
    QCOMPARE(parsed->levels[0]->rateHolder.type, 7u);
    QCOMPARE(parsed->levels[0]->rateHolder.data.size(), kMaxReportedValueBytes);

    WriterRequest offer;
    offer.op = WriterOp::Offer;
    offer.levels = {"Easy"};
    WriterReply stored;
    // Only rateStored is set, and speedStored must come back unset, so the two flags travel
    // separately.
    stored.rateStored = true;
    const auto offered = ParseReply(offer, EncodeReply(offer, stored), why);
    QVERIFY(offered && !offered->speedStored && offered->rateStored);

    WriterReply unsafe;
    unsafe.failure = WriterFailure::Unsafe;
    unsafe.subject = "store";
    unsafe.cause = "symlink";
    const auto refused = ParseReply(offer, EncodeReply(offer, unsafe), why);
    QVERIFY(refused);
    QCOMPARE(refused->failure, WriterFailure::Unsafe);
    QCOMPARE(refused->cause, std::string("symlink"));

    // A server's error carries its name and its own words as bytes, whatever they hold.
    WriterReply server;
    server.failure = WriterFailure::Server;
    server.cause = "auth";
    server.server = "db.scuola.example";
    // The detail holds quotes, runs of spaces and markup. The refused replies show the server name
    // and detail travel as hexadecimal fields, so such bytes pass unchanged.
    server.detail = "FATAL:  autenticazione fallita per l'utente \"velotip_writer\" <b>";
    const auto fromServer = ParseReply(offer, EncodeReply(offer, server), why);
    QVERIFY2(fromServer, why.c_str());
    QCOMPARE(fromServer->failure, WriterFailure::Server);
    QCOMPARE(fromServer->cause, server.cause);
    QCOMPARE(fromServer->server, server.server);
    QCOMPARE(fromServer->detail, server.detail);
}

// Each row is a reply text that ParseReply must refuse for the row's operation. Valid replies
// begin with the head line, and every line ends in a newline.
void TestWriterProtocol::repliesRefused_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("text");
    const QByteArray head = "velotip-records 1\n";
    // The operation is stored as an int column, and repliesRefused casts it back to WriterOp.
    auto row = [](const char* name, WriterOp op, const QByteArray& text) {
        QTest::newRow(name) << int(op) << text;
    };
    row("empty", WriterOp::Check, "");
    row("other version", WriterOp::Check, "velotip-records 2\nwritable\n");
    row("no final newline", WriterOp::Check, head + "writable");
    row("other answer", WriterOp::Check, head + "deleted\n");
    row("two answers", WriterOp::DeleteAll, head + "deleted\ndeleted\n");
    row("unknown error", WriterOp::Offer, head + "error exploded\n");
    row("error with markup", WriterOp::Offer, head + "error unsafe <b>x</b> y\n");
    // An unsafe error takes only a subject and a cause, so a third word is refused. Markup in
    // those words is refused as well.
    row("error with three words", WriterOp::Offer, head + "error unsafe store\n");
    row("offer flag 2", WriterOp::Offer, head + "offered 2 0\n");
    // A server error must carry its name and detail as two more hexadecimal fields after the
    // cause.
    row("server error without its name", WriterOp::Offer, head + "error server auth\n");
    row("server error with a cause not a word", WriterOp::Offer,
        head + "error server Auth! 6162 6364\n");
    row("server name not hex", WriterOp::Offer, head + "error server auth db.example -\n");
    // A read of Easy needs exactly one "level Easy" line. A present level carries four values,
    // each "-" or "type:hex", so odd hex, a missing type and three values are all refused.
    row("level missing", WriterOp::Read, head);
    row("level renamed", WriterOp::Read, head + "level Hard absent\n");
    row("value of odd hex", WriterOp::Read, head + "level Easy present 4:0 - - -\n");
    row("value without type", WriterOp::Read, head + "level Easy present :00 - - -\n");
    row("three values", WriterOp::Read, head + "level Easy present - - -\n");
    // With the head and the newline, this text is longer than kMaxReplyBytes.
    row("too long", WriterOp::Read, head + QByteArray(int(kMaxReplyBytes), 'x') + "\n");
}

void TestWriterProtocol::repliesRefused() {
    QFETCH(int, op);
    QFETCH(QByteArray, text);
    WriterRequest request;
    // DeleteAll gets no levels, as requests for it must have none. Every other operation asks for
    // Easy, the level the rows' level lines name.
    request.op = WriterOp(op);
    if (request.op != WriterOp::DeleteAll)
        request.levels = {"Easy"};
    std::string why;
    QVERIFY(!ParseReply(request, text.toStdString(), why));
    // A refusal must always say why.
    QVERIFY(!why.empty());
}

QTEST_GUILESS_MAIN(TestWriterProtocol)
#include "tst_writer_protocol.moc"
