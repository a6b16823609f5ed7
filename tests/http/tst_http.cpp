#include "HttpClient.h"
#include "TestHttpServer.h"
#include <QtTest>

namespace {
const QByteArray kOk = "HTTP/1.1 200 OK\r\n";

QByteArray response(const QByteArray& statusLine, const QByteArray& headers,
                    const QByteArray& body) {
    return statusLine + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray expectedRequest(const QByteArray& path, const QByteArray& host,
                           const QByteArray& cookie = {}) {
    QByteArray r = "GET " + path + " HTTP/1.1\r\n";
    if (!cookie.isEmpty())
        r += "Cookie: " + cookie + "\r\n";
    return r + "Content-Type: text/html\r\nHost: " + host +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
           "Library)\r\n\r\n";
}

QByteArray hostOf(const TestHttpServer& server) {
    return "127.0.0.1:" + QByteArray::number(server.port());
}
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
    void brokenSuccessKeepsArrivedPart();
    void onlyHttpAddresses_data();
    void onlyHttpAddresses();
    void cookiesStayWithTheClient();
    void defaultServiceMakesRealClients();
    void fakeHttpScriptsReplies();
};

void TestHttp::requestBytesWithBackslashAddress() {
    TestHttpServer server;
    server.respond(response(kOk, {}, "0.8|x"));
    TIdHTTP http;
    QString url =
        QStringLiteral("http:\\\\127.0.0.1:%1\\aggiornamenti\\velotip.txt").arg(server.port());
    QCOMPARE(http.Get(url), QByteArray("0.8|x"));
    QCOMPARE(server.requests(),
             QList<QByteArray>{expectedRequest("/aggiornamenti/velotip.txt", hostOf(server))});
}

void TestHttp::hostWithoutPortOn80() {
    TestHttpServer server(80);
    if (!server.listening())
        QSKIP("port 80 is not free here");
    server.respond(response(kOk, {}, "ok"));
    TIdHTTP http;
    http.Get(QStringLiteral("http://127.0.0.1/a/b.txt?q=1"));
    QCOMPARE(server.requests(), QList<QByteArray>{expectedRequest("/a/b.txt?q=1", "127.0.0.1")});
}

void TestHttp::successBodyWhole_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("body");
    QByteArray all8bit;
    for (int b = 0; b < 256; ++b)
        all8bit.append(char(b));
    QTest::newRow("every byte value") << response(kOk, {}, all8bit) << all8bit;
    QTest::newRow("line end kept")
        << response(kOk, {}, "0.9|http://h/d\r\n") << QByteArray("0.9|http://h/d\r\n");
    QTest::newRow("body up to close")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n1.0|\xe8")
        << QByteArray("1.0|\xe8");
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "3\r\n0.9\r\n4\r\n|x\xa0y\r\n0\r\n\r\n")
                             << QByteArray("0.9|x\xa0y");
    QTest::newRow("201 with body")
        << response("HTTP/1.1 201 Created\r\n", {}, "made") << QByteArray("made");
    QTest::newRow("204 empty") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray();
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
    QCOMPARE(http.LastBody(), body);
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
    server.respond(response(kOk, {}, "0.9|followed"));
    TIdHTTP http;
    try {
        http.Get(server.url("/v.txt"));
        QFAIL("no failure raised");
    } catch (const EHttpError& e) {
        QCOMPARE(e.Status(), status);
        if (!message.isEmpty())
            QCOMPARE(e.Message(), message);
        QVERIFY(!e.Message().isEmpty());
    }
    QCOMPARE(http.LastBody(), QByteArray());
    QCOMPARE(server.requests().size(), 1);
}

void TestHttp::refusedConnectionRaises() {
    TIdHTTP http;
    try {
        http.Get(QStringLiteral("http://127.0.0.1:%1/v.txt").arg(ClosedLocalPort()));
        QFAIL("no failure raised");
    } catch (const EHttpError& e) {
        QCOMPARE(e.Status(), 0);
        QVERIFY2(e.Message().contains(QLatin1String("connect"), Qt::CaseInsensitive),
                 qPrintable(e.Message()));
    }
    QCOMPARE(http.LastBody(), QByteArray());
}

void TestHttp::brokenSuccessKeepsArrivedPart() {
    TestHttpServer server;
    server.respond("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0.9|http://h");
    server.respond(response(kOk, {}, "1.0|whole"));
    TIdHTTP http;
    QVERIFY_THROWS_EXCEPTION(EHttpError, http.Get(server.url("/v.txt")));
    QCOMPARE(http.LastBody(), QByteArray("0.9|http://h"));
    // The next request starts from an empty body.
    QCOMPARE(http.Get(server.url("/v.txt")), QByteArray("1.0|whole"));
    QCOMPARE(http.LastBody(), QByteArray("1.0|whole"));
}

void TestHttp::onlyHttpAddresses_data() {
    QTest::addColumn<QString>("url");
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
    QCOMPARE(http.LastBody(), QByteArray());
}

void TestHttp::cookiesStayWithTheClient() {
    TestHttpServer server;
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
    QCOMPARE(got[2], expectedRequest("/aggiornamenti/velotip.txt", host));
}

void TestHttp::defaultServiceMakesRealClients() {
    TestHttpServer server;
    server.respond(response(kOk, {}, "0.8|x"));
    std::unique_ptr<HttpClient> http = NewHttpClient();
    QCOMPARE(http->Get(server.url("/v.txt")), QByteArray("0.8|x"));
    QCOMPARE(server.requests().size(), 1);
}

void TestHttp::fakeHttpScriptsReplies() {
    ScopedSeam<HttpService, FakeHttp> fake;
    fake->replies = {FakeHttp::Ok("0.9|x"), FakeHttp::Fail("HTTP/1.1 404 Not Found"),
                     FakeHttp::Fail("Connection reset", "0.")};
    QStringList seenDuringGet;
    fake->onGet = [&](const QString& url) { seenDuringGet << url; };
    std::unique_ptr<HttpClient> http = NewHttpClient();
    QCOMPARE(http->Get("a"), QByteArray("0.9|x"));
    QVERIFY_THROWS_EXCEPTION(EHttpError, http->Get("b"));
    QCOMPARE(http->LastBody(), QByteArray());
    QVERIFY_THROWS_EXCEPTION(EHttpError, http->Get("c"));
    QCOMPARE(http->LastBody(), QByteArray("0."));
    QVERIFY_THROWS_EXCEPTION(EHttpError, http->Get("d")); // script used up
    QCOMPARE(fake->requests, QStringList({"a", "b", "c", "d"}));
    QCOMPARE(seenDuringGet, fake->requests);
    QCOMPARE(fake->clientsMade, 1);
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
