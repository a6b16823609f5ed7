// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "FakeHttp.h"
#include "HttpClient.h"
#include "LoopbackListener.h"
#include "TestHttpServer.h"
#include <QtTest>
#include <fcntl.h>

namespace {
// Status line of a plain success; response() adds the headers and the body after it.
const QByteArray kOk = "HTTP/1.1 200 OK\r\n";

// Builds a whole reply whose Content-Length matches the body, so the client can stop reading
// without waiting for the connection to close.
QByteArray response(const QByteArray& statusLine, const QByteArray& headers,
                    const QByteArray& body) {
    return statusLine + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// The exact bytes the client must send for a GET, header order included; a Cookie line appears
// only when a cookie is given, and it comes right after the request line.
QByteArray expectedRequest(const QByteArray& path, const QByteArray& host,
                           const QByteArray& cookie = {}) {
    QByteArray r = "GET " + path + " HTTP/1.1\r\n";
    if (!cookie.isEmpty())
        r += "Cookie: " + cookie + "\r\n";
    return r + "Content-Type: text/html\r\nHost: " + host +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
           "Library)\r\n\r\n";
}

// The Host value the client must send to the test server: the address with the port, since the
// server is not on port 80.
QByteArray hostOf(const TestHttpServer& server) {
    return "127.0.0.1:" + QByteArray::number(server.port());
}

// A listening socket whose one-place accept queue is already full: the kernel drops further
// connection attempts, so a client's connect never completes.
class Unreachable {
public:
    // If listening fails, port_ stays 0, and timeOuts checks for that before using the port. Each
    // filler starts a connect that does not block, so building the object never waits while the
    // queue fills.
    Unreachable() {
        sockaddr_in address;
        listener_ = ListenOnLoopback(0, address);
        if (listener_ < 0)
            return;
        port_ = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM, 0);
            fcntl(filler, F_SETFL, O_NONBLOCK);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    // Closes only the descriptors that hold a socket; -1 marks a slot without one.
    ~Unreachable() {
        for (int filler : fillers_)
            if (filler >= 0)
                close(filler);
        if (listener_ >= 0)
            close(listener_);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    // Three attempts: the first takes the queue's one place, and the rest are left pending behind
    // it.
    int fillers_[3] = {-1, -1, -1};
    quint16 port_ = 0;
};

// Bounds short enough that no test waits long on a time-out.
const HttpLimits kQuick{500, 1000, 64 * 1024};
} // namespace

class TestHttp : public QObject {
    Q_OBJECT
private slots:
    void requestBytesWithBackslashAddress();
    void hostWithoutPortOn80();
    void successBodyWhole_data();
    void successBodyWhole();
    void failuresRaiseWithoutBody_data();
    void failuresRaiseWithoutBody();
    void refusedConnectionRaises();
    void brokenSuccessFails();
    void onlyHttpAddresses_data();
    void onlyHttpAddresses();
    void cookiesStayWithTheClient();
    void defaultServiceMakesRealClients();
    void replyCap_data();
    void replyCap();
    void timeOuts_data();
    void timeOuts();
    void boundsOfTheUpdateClient();
    void moduleThatCannotBeOpened_data();
    void moduleThatCannotBeOpened();
    void fakeHttpScriptsReplies();
};

// Backslashes in the address are read as slashes: the server must see a forward-slash path and a
// Host that includes the port.
void TestHttp::requestBytesWithBackslashAddress() {
    TestHttpServer server;
    server.respond(response(kOk, {}, "0.8|x"));
    TIdHTTP http;
    // In the string itself each doubled backslash is a single one, so the address reads http:
    // followed by two backslashes.
    QString url =
        QStringLiteral("http:\\\\127.0.0.1:%1\\aggiornamenti\\velotip.txt").arg(server.port());
    QCOMPARE(http.Get(url), QByteArray("0.8|x"));
    QCOMPARE(server.requests(),
             QList<QByteArray>{expectedRequest("/aggiornamenti/velotip.txt", hostOf(server))});
}

void TestHttp::hostWithoutPortOn80() {
    // Only on port 80 does the client leave the port out of the Host header, so the test needs
    // that port and is skipped where it cannot listen on it.
    TestHttpServer server(80);
    if (!server.listening())
        QSKIP("port 80 is not free here");
    server.respond(response(kOk, {}, "ok"));
    TIdHTTP http;
    // The query string must reach the server as part of the path.
    http.Get(QStringLiteral("http://127.0.0.1/a/b.txt?q=1"));
    QCOMPARE(server.requests(), QList<QByteArray>{expectedRequest("/a/b.txt?q=1", "127.0.0.1")});
}

void TestHttp::successBodyWhole_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("body");
    // All 256 byte values, so any text decoding or stripping of the body would show up as a
    // mismatch.
    QByteArray all8bit;
    for (int b = 0; b < 256; ++b)
        all8bit.append(char(b));
    QTest::newRow("every byte value") << response(kOk, {}, all8bit) << all8bit;
    QTest::newRow("line end kept")
        << response(kOk, {}, "0.9|http://h/d\r\n") << QByteArray("0.9|http://h/d\r\n");
    // No Content-Length here: the body is whatever arrives before the server closes the
    // connection.
    QTest::newRow("body up to close")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n1.0|\xe8")
        << QByteArray("1.0|\xe8");
    // The chunk framing must be removed and the chunks joined; the second chunk carries a
    // non-ASCII byte.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "3\r\n0.9\r\n4\r\n|x\xa0y\r\n0\r\n\r\n")
                             << QByteArray("0.9|x\xa0y");
    QTest::newRow("201 with body")
        << response("HTTP/1.1 201 Created\r\n", {}, "made") << QByteArray("made");
    // A success with no body gives an empty result, not a failure.
    QTest::newRow("204 empty") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray();
    // The body must come back exactly as sent even though it is labelled gzip, so the client must
    // not try to decompress it.
    QTest::newRow("gzip label ignored")
        << response(kOk, "Content-Encoding: gzip\r\n", "not really gzip")
        << QByteArray("not really gzip");
}

void TestHttp::successBodyWhole() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, body);
    TestHttpServer server;
    server.respond(raw);
    TIdHTTP http;
    QCOMPARE(http.Get(server.url("/v.txt")), body);
}

void TestHttp::failuresRaiseWithoutBody_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << response("HTTP/1.1 404 Not Found\r\n", {}, "0.9|http://h/d") << 404
                         << "HTTP/1.1 404 Not Found";
    QTest::newRow("500") << response("HTTP/1.1 500 Internal Server Error\r\n", {}, "oops") << 500
                         << "HTTP/1.1 500 Internal Server Error";
    // The Location points back at this server: a followed redirection would show as a
    // second request.
    QTest::newRow("301") << response("HTTP/1.1 301 Moved Permanently\r\n",
                                     "Location: /other.txt\r\n", "0.9|http://h/d")
                         << 301 << "HTTP/1.1 301 Moved Permanently";
    QTest::newRow("302") << response("HTTP/1.1 302 Found\r\n", "Location: /other.txt\r\n", "moved")
                         << 302 << "HTTP/1.1 302 Found";
    QTest::newRow("not HTTP") << QByteArray("0.9|http://h/d\r\n\r\n") << 0 << QString();
}

void TestHttp::failuresRaiseWithoutBody() {
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(QString, message);
    TestHttpServer server;
    server.respond(raw);
    // A second, good reply is queued so that a followed redirect or a retry would be answered, and
    // the request count at the end would reveal it.
    server.respond(response(kOk, {}, "0.9|followed"));
    TIdHTTP http;
    try {
        http.Get(server.url("/v.txt"));
        QFAIL("no failure raised");
    } catch (const EHttpError& e) {
        QCOMPARE(e.Status(), status);
        // The not-HTTP row gives no message to match, only the rule that some message is present.
        if (!message.isEmpty())
            QCOMPARE(e.Message(), message);
        QVERIFY(!e.Message().isEmpty());
    }
    QCOMPARE(server.requests().size(), 1);
}

void TestHttp::refusedConnectionRaises() {
    TIdHTTP http;
    try {
        // No HTTP status is ever read, so Status is 0 and the message must name the connect step.
        http.Get(QStringLiteral("http://127.0.0.1:%1/v.txt").arg(ClosedLocalPort()));
        QFAIL("no failure raised");
    } catch (const EHttpError& e) {
        QCOMPARE(e.Status(), 0);
        QVERIFY2(e.Message().contains(QLatin1String("connect"), Qt::CaseInsensitive),
                 qPrintable(e.Message()));
    }
}

void TestHttp::brokenSuccessFails() {
    TestHttpServer server;
    // Announces 100 body bytes but sends only 12, so the read ends short and must fail rather than
    // return a partial body.
    server.respond("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0.9|http://h");
    server.respond(response(kOk, {}, "1.0|whole"));
    TIdHTTP http;
    QVERIFY_THROWS_EXCEPTION(EHttpError, http.Get(server.url("/v.txt")));
    // The next request starts from an empty body.
    QCOMPARE(http.Get(server.url("/v.txt")), QByteArray("1.0|whole"));
}

void TestHttp::onlyHttpAddresses_data() {
    QTest::addColumn<QString>("url");
    // Each of these addresses is refused: only the plain http scheme is accepted, and https is
    // turned away too.
    QTest::newRow("file") << "file:///etc/hostname";
    QTest::newRow("file backslashes") << "file:\\\\\\etc\\hostname";
    QTest::newRow("https") << "https://127.0.0.1:1/v.txt";
    QTest::newRow("no scheme") << "127.0.0.1/v.txt";
    QTest::newRow("empty") << "";
}

void TestHttp::onlyHttpAddresses() {
    QFETCH(QString, url);
    TIdHTTP http;
    QVERIFY_THROWS_EXCEPTION(EHttpError, http.Get(url));
}

void TestHttp::cookiesStayWithTheClient() {
    TestHttpServer server;
    // Only the first reply sets a cookie; the second request must send it back, and the client
    // made afterwards must not.
    server.respond(response(kOk, "Set-Cookie: sid=abc123; Path=/\r\n", "first"));
    server.respond(response(kOk, {}, "second"));
    server.respond(response(kOk, {}, "other client"));
    QString url = server.url("/aggiornamenti/velotip.txt");
    {
        TIdHTTP http;
        http.Get(url);
        http.Get(url);
    }
    TIdHTTP fresh;
    fresh.Get(url);

    QList<QByteArray> got = server.requests();
    QCOMPARE(got.size(), 3);
    QByteArray host = hostOf(server);
    QCOMPARE(got[0], expectedRequest("/aggiornamenti/velotip.txt", host));
    QCOMPARE(got[1], expectedRequest("/aggiornamenti/velotip.txt", host, "sid=abc123"));
    // The third request comes from a fresh client and has no Cookie line, because cookies belong
    // to a single client.
    QCOMPARE(got[2], expectedRequest("/aggiornamenti/velotip.txt", host));
}

void TestHttp::defaultServiceMakesRealClients() {
    TestHttpServer server;
    server.respond(response(kOk, {}, "0.8|x"));
    // With no seam in place, NewHttpClient must give a client that really reaches the server, as
    // the single request the server records shows.
    std::unique_ptr<HttpClient> http = NewHttpClient();
    QCOMPARE(http->Get(server.url("/v.txt")), QByteArray("0.8|x"));
    QCOMPARE(server.requests().size(), 1);
}

void TestHttp::fakeHttpScriptsReplies() {
    ScopedSeam<HttpService, FakeHttp> fake;
    // Three scripted replies for four calls: the fourth call finds the script used up and must
    // raise as well.
    fake->replies = {FakeHttp::Ok("0.9|x"), FakeHttp::Fail("HTTP/1.1 404 Not Found"),
                     FakeHttp::Fail("Connection reset")};
    QStringList seenDuringGet;
    // onGet runs inside each Get, so it sees every address, including the one that finds no reply
    // left.
    fake->onGet = [&](const QString& url) { seenDuringGet << url; };
    std::unique_ptr<HttpClient> http = NewHttpClient();
    QCOMPARE(http->Get("a"), QByteArray("0.9|x"));
    QVERIFY_THROWS_EXCEPTION(EHttpError, http->Get("b"));
    QVERIFY_THROWS_EXCEPTION(EHttpError, http->Get("c"));
    QVERIFY_THROWS_EXCEPTION(EHttpError, http->Get("d")); // script used up
    QCOMPARE(fake->requests, QStringList({"a", "b", "c", "d"}));
    QCOMPARE(seenDuringGet, fake->requests);
    // All four requests went through one client, so the service was asked for a client only once.
    QCOMPARE(fake->clientsMade, 1);
}

void TestHttp::replyCap_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("body"); // what a success gives; empty when the cap fails it
    // The prefix is 13 bytes, so atCap is 13 + (65536 − 13) = 65536 bytes, exactly the cap; over
    // is 65537.
    const QByteArray atCap = "0.9|http://h/" + QByteArray(64 * 1024 - 13, 'a');
    const QByteArray over = atCap + 'a';
    QTest::newRow("at the cap") << response(kOk, {}, atCap) << atCap;
    QTest::newRow("one byte over, announced") << response(kOk, {}, over) << QByteArray();
    QTest::newRow("one byte over, up to close")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + over << QByteArray();
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Splits over into 4096-byte chunks with hex sizes: 65537 bytes make 16 full chunks and a last
    // one of a single byte, so the cap must count the body across chunks.
    for (qsizetype at = 0; at < over.size(); at += 4096) {
        const QByteArray part = over.mid(at, 4096);
        chunked += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    QTest::newRow("one byte over, chunked") << chunked + "0\r\n\r\n" << QByteArray();
    // Refused on the head alone: the 100 MB are never waited for.
    QTest::newRow("100 MB announced")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n0.9|http://h/")
        << QByteArray();
}

void TestHttp::replyCap() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, body);
    TestHttpServer server;
    server.respond(raw);
    TIdHTTP http; // the bounds the program uses
    // An empty expected body marks the rows that the cap must refuse; only the at-cap row returns
    // a body.
    if (!body.isEmpty()) {
        QCOMPARE(http.Get(server.url("/v.txt")), body);
        return;
    }
    try {
        http.Get(server.url("/v.txt"));
        QFAIL("no failure raised");
    } catch (const EHttpError& e) {
        // The message states the limit: 65536 bytes are allowed and one byte more is not.
        QCOMPARE(e.Message(), QStringLiteral("Reply longer than 65536 bytes"));
    }
}

void TestHttp::timeOuts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("part"); // the part of a success body sent at once
    // The status is 0 when no status line arrived in time, and 200 when the head arrived and only
    // the body was late.
    QTest::newRow("connect never completes") << "unreachable" << 0 << QByteArray();
    QTest::newRow("never answers") << "silent" << 0 << QByteArray();
    QTest::newRow("head drips") << "head drips" << 0 << QByteArray();
    QTest::newRow("body drips") << "body drips" << 200 << QByteArray("0.9|");
}

void TestHttp::timeOuts() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, part);
    TestHttpServer server;
    Unreachable unreachable;
    // The head is every byte up to and including the blank line, found as the first CRLF CRLF plus
    // its four bytes.
    const QByteArray slow = response(kOk, {}, "0.9|http://127.0.0.1/download");
    const qsizetype head = slow.indexOf("\r\n\r\n") + 4;
    QString url = server.url("/v.txt");
    if (kind == "unreachable") {
        QVERIFY(unreachable.port());
        url = QStringLiteral("http://127.0.0.1:%1/v.txt").arg(unreachable.port());
    } else if (kind == "silent") {
        server.respondNever();
    } else if (kind == "head drips") {
        // Nothing is sent at once here, so even the status line arrives slowly.
        server.respondSlowly(slow, 0, 100);
    } else {
        // The whole address would take 2.6 s to arrive.
        server.respondSlowly(slow, head + part.size(), 100);
    }
    // kQuick's short bounds keep each case's wait brief, well under the time the slow replies
    // need.
    TIdHTTP http(kQuick);
    try {
        http.Get(url);
        QFAIL("no failure raised");
    } catch (const EHttpError& e) {
        // Matches both "timeout" and "timed out" in any case.
        const QRegularExpression timeOut(QStringLiteral("time(d )?out"),
                                         QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(e.Message().contains(timeOut), qPrintable(e.Message()));
        QCOMPARE(e.Status(), status);
    }
}

void TestHttp::boundsOfTheUpdateClient() {
    // The longest the update check may hold the window: both time-outs within 10 s together.
    const HttpLimits bounds;
    QVERIFY(bounds.connectTimeoutMs > 0 && bounds.totalTimeoutMs > 0);
    QVERIFY(bounds.connectTimeoutMs + bounds.totalTimeoutMs <= 10000);
    // The same 65536-byte cap that replyCap expects in its message.
    QCOMPARE(bounds.maxBodyBytes, 64 * 1024);
}

void TestHttp::moduleThatCannotBeOpened_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("missing/velotip-http.so");
    QTest::newRow("not a shared object") << QStringLiteral("text/velotip-http.so");
    // The STRAY_ paths come from the build; the first two rows are relative and are resolved under
    // the temporary folder made below.
    QTest::newRow("another version") << QStringLiteral(STRAY_OTHER_VERSION);
    QTest::newRow("no entry point") << QStringLiteral(STRAY_NO_ENTRY);
}

void TestHttp::moduleThatCannotBeOpened() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    // The text row's file exists and carries the module's name, so loading must fail on its
    // content and not on its absence.
    QVERIFY(dir.isValid() && QDir(dir.path()).mkpath("text"));
    QFile text(dir.filePath("text/velotip-http.so"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("0.9|http://h/d\n");
    text.close();
    if (QDir::isRelativePath(path))
        path = dir.filePath(path);
    TestHttpServer server;
    server.respond(response(kOk, {}, "0.9|x"));
    // Building the service and the client must not throw; the failure shows only when a request is
    // made.
    CurlHttpService service(HttpLimits{}, path);
    std::unique_ptr<HttpClient> http = service.NewClient();
    for (int attempt = 0; attempt < 2; ++attempt) { // each request tries again, and fails again
        try {
            http->Get(server.url("/v.txt"));
            QFAIL("no failure raised");
        } catch (const EHttpError& e) {
            QVERIFY2(e.Message().startsWith(QLatin1String("Cannot load the HTTP client: ")),
                     qPrintable(e.Message()));
            QCOMPARE(e.Status(), 0);
        }
    }
    // No request reached the server: the failed load stops each Get before any connection is made.
    QVERIFY(server.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
