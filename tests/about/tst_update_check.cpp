// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include "Connection.h"
#include "Deployment.h"
#include "Dialogs.h"
#include "FakeConnectionState.h"
#include "FakeDialogs.h"
#include "FakeHttp.h"
#include "FakeMessageLoop.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "HttpClient.h"
#include "Pixels.h"
#include "Screen.h"
#include "Shell.h"
#include "TestHttpServer.h"
#include "frmAboutUnit.h"
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>
#include <memory>

namespace {

const QString Hint = QStringLiteral("Controlla gli eventuali aggiornamenti disponibili");
const QString Connected = QStringLiteral("Status: connesso.");
const QString Disconnected = QStringLiteral("Status: disconnesso.");
const QString Checking = QStringLiteral("Controllo la presenza di aggiornamenti...");
const QString NotChecked = QStringLiteral("Aggiornamenti non cercati");
const QString NoUpdates = QStringLiteral("Non ci sono aggiornamenti.");
// The conversion error for an empty string, which every row expects when the GET fails and leaves
// no reply.
const QString EmptyNumber = QStringLiteral("'' is not a valid integer value.");

QString Newer(const char* version) {
    return QStringLiteral("E' disponibile la versione ") + QLatin1String(version);
}

// The Content-Length is computed from the body, so "0.8|" gets "Content-Length: 4". Each extra
// header must end with CRLF because it goes straight before Content-Length.
QByteArray Response200(const QByteArray& body, const QByteArray& headers = {}) {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// The exact bytes the real client is expected to send. The Cookie header, when given, comes right
// after the request line and before Content-Type, and Host carries the server's port.
QByteArray ExpectedRequest(quint16 port, const QByteArray& cookie = {}) {
    QByteArray r = "GET /aggiornamenti/velotip.txt HTTP/1.1\r\n";
    if (!cookie.isEmpty())
        r += "Cookie: " + cookie + "\r\n";
    return r + "Content-Type: text/html\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
           "Library)\r\n\r\n";
}

// Up means connected, Down means not connected, and Broken means the connection test itself fails.
// SetLink maps these onto the fake's two flags.
enum class Link { Up, Down, Broken };

// Notes every address the desktop would be asked to open, whatever asks it.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registers this object for four schemes, so any QDesktopServices::openUrl call for them lands
    // in open() and no real program is started.
    OpenedUrls() {
        for (const char* scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unsets the handlers, so later tests in the same process see the default desktop handling
    // again.
    ~OpenedUrls() override {
        for (const char* scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// The process id in the name keeps two concurrent runs from sharing the picture file.
QString RedPicturePath() {
    return QDir::temp().filePath(
        QStringLiteral("velotip-red-%1").arg(QCoreApplication::applicationPid()));
}

} // namespace

// Lets Link serve as the type of a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Link)

class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void check_data();
    void check();
    void whileTheRequestRuns();
    void enterKeepsMeaningControlla();
    void keys_data();
    void keys();
    void requestBytesOfTheUpdateGet();
    void cookiesLastWithTheWindow();
    void badServers_data();
    void badServers();
    void moduleMissing();

    void creation_data();
    void creation();
    void poll_data();
    void poll();
    void outcomeStaysWhileButtonFollows();
    void updateAddressOverride();
    void replyShowsAsText_data();
    void replyShowsAsText();

private:
    // A window as the Main window opens it, against the installed services.
    std::unique_ptr<TfrmAbout> Open(const QString& updateUrl = QStringLiteral("http:\\\\h\\v.txt"));
    void SetLink(Link link) {
        (*connection)->connected = link == Link::Up;
        (*connection)->fails = link == Link::Broken;
    }
    // Emits the timer's timeout signal directly, so one poll runs at once instead of after the 250
    // ms interval. A failing QVERIFY here returns only from Tick, and the caller goes on.
    static void Tick(TfrmAbout& about) {
        QVERIFY(QMetaObject::invokeMethod(about.tmrCheckOnline.get(), "timeout"));
    }
    // The files or addresses handed to the fake shell, in call order.
    QStringList Opened() const {
        QStringList files;
        for (const FakeShell::Call& c : (*shell)->calls)
            files << c.file;
        return files;
    }

    // Each seam sits behind a unique_ptr so that init installs fresh fakes per row and cleanup
    // removes them. A test can also reset one of them, such as http or dialogs, to use the real
    // service instead.
    std::unique_ptr<ScopedSeam<ConnectionState, FakeConnectionState>> connection;
    std::unique_ptr<ScopedSeam<HttpService, FakeHttp>> http;
    std::unique_ptr<ScopedSeam<Shell, FakeShell>> shell;
    std::unique_ptr<ScopedSeam<Dialogs, FakeDialogs>> dialogs;
    std::unique_ptr<ScopedSeam<MessageLoop, FakeMessageLoop>> loop;
    std::unique_ptr<ScopedSeam<Screen, FakeScreen>> screen;
};

void TestUpdateCheck::initTestCase() {
    Application().SetTitle(QStringLiteral("Velotip"));
}

// The connection fake starts connected, so a window opened with no SetLink call has its update
// button enabled.
void TestUpdateCheck::init() {
    connection = std::make_unique<ScopedSeam<ConnectionState, FakeConnectionState>>(true);
    http = std::make_unique<ScopedSeam<HttpService, FakeHttp>>();
    shell = std::make_unique<ScopedSeam<Shell, FakeShell>>();
    dialogs = std::make_unique<ScopedSeam<Dialogs, FakeDialogs>>();
    loop = std::make_unique<ScopedSeam<MessageLoop, FakeMessageLoop>>();
    screen = std::make_unique<ScopedSeam<Screen, FakeScreen>>(1024, 768);
}

// Tears the seams down in the reverse order from init.
void TestUpdateCheck::cleanup() {
    screen.reset();
    loop.reset();
    dialogs.reset();
    shell.reset();
    http.reset();
    connection.reset();
}

// Sets the same fields the Main window sets before it runs the window. The window is not shown;
// tests that need keys or focus call show() themselves.
std::unique_ptr<TfrmAbout> TestUpdateCheck::Open(const QString& updateUrl) {
    auto about = std::make_unique<TfrmAbout>();
    about->VersionMajor = 0;
    about->VersionMinor = 8;
    about->UpdateURL = updateUrl;
    about->ProgramTitle = QStringLiteral("Velotip 0.8");
    return about;
}

void TestUpdateCheck::check_data() {
    QTest::addColumn<QByteArray>("body"); // the reply, or the part that arrived
    QTest::addColumn<QString>("failure"); // how the GET failed, empty when it did not
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("error"); // the error box, empty when none came up
    // The address the "newer" rows expect to be opened.
    const QString url = QStringLiteral("http://h/d");
    auto ok = [](const char* name, const QByteArray& body, const QString& status,
                 const QStringList& opened = {}) {
        QTest::newRow(name) << body << QString() << status << opened << QString();
    };
    // Running 0.8.
    ok("0.8 same", "0.8|http://h/d", NoUpdates);
    ok("0.9 newer", "0.9|http://h/d", Newer("0.9"), {url});
    ok("1.0 newer by major", "1.0|http://h/d", Newer("1.0"), {url});
    ok("0.10 compared as numbers", "0.10|http://h/d", Newer("0.10"), {url});
    ok("0.7 older", "0.7|http://h/d", NoUpdates);
    ok("-1.9 older major", "-1.9|http://h/d", NoUpdates);
    ok("00.09 shown converted", "00.09|http://h/d", Newer("0.9"), {url});
    ok("blank before major", " 0.9|http://h/d", Newer("0.9"), {url});
    ok("hex major", "$1.0|http://h/d", Newer("1.0"), {url});
    // Byte 0xE8 is decoded as windows-1252, which gives "è" in the address handed to the shell.
    ok("windows-1252 address", "0.9|http://h/caff\xe8", Newer("0.9"),
       {QStringLiteral("http://h/caff\u00e8")});
    ok("line end after the address", "0.9|http://h/d\r\n", Newer("0.9"), {url});
    ok("blanks after the address", "0.9|http://h/d \t\n", Newer("0.9"), {url});
    // Only web addresses reach the shell; the newer version is shown all the same.
    ok("local file address", "0.9|file:///etc/passwd", Newer("0.9"));
    ok("program path", "0.9|/usr/bin/xterm", Newer("0.9"));
    ok("empty address", "0.9|", Newer("0.9"));

    // The GET's own message never shows: the empty reply fails to convert.
    auto failed = [](const char* name, const QByteArray& body, const QString& failure,
                     const QString& status, const QString& error) {
        QTest::newRow(name) << body << failure << status << QStringList() << error;
    };
    const QString cut = QStringLiteral("transfer closed with 12 bytes remaining to read");
    // An error status or a redirect leaves an empty reply. The status falls back to NotChecked and
    // the empty number is reported.
    failed("error status", {}, QStringLiteral("HTTP/1.1 404 Not Found"), NotChecked, EmptyNumber);
    failed("redirect", {}, QStringLiteral("HTTP/1.1 302 Found"), NotChecked, EmptyNumber);
    failed("refused connection", {},
           QStringLiteral("Failed to connect to 127.0.0.1 port 9: Connection refused"), NotChecked,
           EmptyNumber);
    failed("cut mid-body", "0.", cut, NotChecked, EmptyNumber);
    // Here the GET succeeded but the conversion failed, so the status keeps the text it got before
    // parsing. With "0.9 |" the minor is the text "9 " between the dot and the bar.
    failed("blank after minor", "0.9 |http://h/d", {}, Checking,
           QStringLiteral("'9 ' is not a valid integer value."));
    failed("blank after major", "0 .9|http://h/d", {}, Checking,
           QStringLiteral("'0 ' is not a valid integer value."));
    failed("no bar after the dot", "0.9", {}, Checking, EmptyNumber);
    failed("no dot", "Not Found", {}, Checking, EmptyNumber);
    // The major is everything before the first dot, so "1|0.9" yields "1|0".
    failed("bar before the dot", "1|0.9|http://h/d", {}, Checking,
           QStringLiteral("'1|0' is not a valid integer value."));
    // 2147483648 is one more than the largest 32-bit int, so it does not convert.
    failed("out of range", "2147483648.0|http://h/d", {}, Checking,
           QStringLiteral("'2147483648' is not a valid integer value."));
    // What had arrived before the break is no reply: a cut-off address is never opened.
    failed("cut after a whole version", "0.9|http://h/do", cut, NotChecked, EmptyNumber);
    failed("timed out after a whole version", "0.9|http://h/d",
           QStringLiteral("Operation timed out after 7000 milliseconds with 14 bytes received"),
           NotChecked, EmptyNumber);
}

void TestUpdateCheck::check() {
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    QFETCH(QString, status);
    QFETCH(QStringList, opened);
    QFETCH(QString, error);
    (*http)->replies << (failure.isEmpty() ? FakeHttp::Ok(body) : FakeHttp::Fail(failure));
    auto about = Open();
    QCOMPARE(about->check->text(), Connected);

    about->cmdUpgrades->click();

    // Exactly one request, to the window's own update address, through exactly one client.
    QCOMPARE((*http)->requests, QStringList{about->UpdateURL});
    QCOMPARE((*http)->clientsMade, 1);
    QCOMPARE(about->check->text(), status);
    QCOMPARE(Opened(), opened);
    // Every open must go through ShellOpen with no owner window.
    for (const FakeShell::Call& c : (*shell)->calls)
        QCOMPARE(c.owner, nullptr); // through ShellOpen
    QCOMPARE(about->Label7->text(), Hint);
    // A row is broken exactly when it expects an error box.
    const bool broken = !error.isEmpty();
    QCOMPARE((*dialogs)->texts(QStringLiteral("error")),
             broken ? QStringList{error} : QStringList{});
    // No row shows a plain message box; only the error box may appear.
    QCOMPARE((*dialogs)->texts(QStringLiteral("message")), QStringList{});
    // A broken-off check leaves the update area off until the window closes.
    QCOMPARE(about->cmdUpgrades->isEnabled(), !broken);
    QCOMPARE(about->Label7->isEnabled(), !broken);
    QCOMPARE(about->tmrCheckOnline->isActive(), !broken);
}

void TestUpdateCheck::whileTheRequestRuns() {
    (*http)->replies << FakeHttp::Ok("0.9|http://h/d");
    auto about = Open();
    struct State {
        QString hint, status;
        bool button, label, polling;
        int pumps;
    };
    QList<State> seen;
    // Records the window's texts and enabled states at each pump and again when the GET starts.
    auto note = [&] {
        seen.append({about->Label7->text(), about->check->text(), about->cmdUpgrades->isEnabled(),
                     about->Label7->isEnabled(), about->tmrCheckOnline->isActive(),
                     (*loop)->pumps});
    };
    (*loop)->onProcessMessages = note;
    (*http)->onGet = [&](const QString&) { note(); };

    about->cmdUpgrades->click();

    // Two snapshots: one from the single pump and one from the GET.
    QCOMPARE(seen.size(), 2);
    // The one pump: the hint already says so, the status is not yet touched.
    QCOMPARE(seen[0].hint, QStringLiteral("Verifica..."));
    QCOMPARE(seen[0].status, Connected);
    QVERIFY(!seen[0].button && !seen[0].label && !seen[0].polling);
    // The request: no further pump.
    QCOMPARE(seen[1].hint, QStringLiteral("Verifica..."));
    QCOMPARE(seen[1].status, Checking);
    QVERIFY(!seen[1].button && !seen[1].label && !seen[1].polling);
    // The pump count was already 1 when the GET started, so the pump came before the request and
    // none came during it.
    QCOMPARE(seen[1].pumps, 1);
    QCOMPARE((*loop)->pumps, 1);
    QCOMPARE(about->check->text(), Newer("0.9"));
}

void TestUpdateCheck::enterKeepsMeaningControlla() {
    (*http)->replies << FakeHttp::Ok("0.8|") << FakeHttp::Ok("0.9|http://h/d");
    auto about = Open();
    about->show();
    QVERIFY(QTest::qWaitForWindowActive(about.get()));
    // The default focus when the window opens online is "Controlla".
    QCOMPARE(QApplication::focusWidget(), about->cmdUpgrades);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // After the first check the focus is still on "Controlla", so a second Enter sends a second
    // request instead of closing the window.
    QCOMPARE(about->check->text(), NoUpdates);
    QCOMPARE(QApplication::focusWidget(), about->cmdUpgrades);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE((*http)->requests.size(), 2);
    QCOMPARE(about->check->text(), Newer("0.9"));
    QVERIFY(about->isVisible());
}

void TestUpdateCheck::keys_data() {
    // For a "failed" row, the window runs one failing check before the key is sent, which disables
    // the update button.
    QTest::addColumn<QString>("state"); // "online", "offline", "failed" (a check broke off)
    QTest::addColumn<QString>("focus"); // the control given the focus; empty: where it is
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("focused"); // the control that has the focus when the key comes
    QTest::addColumn<int>("checks");      // update requests the key made
    QTest::addColumn<bool>("open");
    const QKeySequence enter(Qt::Key_Return), padEnter(Qt::KeypadModifier | Qt::Key_Enter);
    const QKeySequence esc(Qt::Key_Escape), shiftEnter(Qt::ShiftModifier | Qt::Key_Return);
    // Enter and keypad Enter on "Controlla" both send one request and leave the window open.
    QTest::newRow("Enter on Controlla") << "online"
                                        << "cmdUpgrades" << enter << "cmdUpgrades" << 1 << true;
    QTest::newRow("keypad Enter on Controlla")
        << "online"
        << "cmdUpgrades" << padEnter << "cmdUpgrades" << 1 << true;
    // A button the user gave the focus to takes Enter; anywhere else Enter is "Controlla".
    QTest::newRow("Enter on Chiudi closes") << "online"
                                            << "Button1" << enter << "Button1" << 0 << false;
    QTest::newRow("keypad Enter on Chiudi closes")
        << "online"
        << "Button1" << padEnter << "Button1" << 0 << false;
    QTest::newRow("Enter on Chiudi chosen after a failed check")
        << "failed"
        << "Button1" << enter << "Button1" << 0 << false;
    // Enter on each link-like control runs "Controlla" when online. Offline it does nothing, and
    // the window stays open either way.
    for (const char* link : {"immagine", "XKLabel1", "XKLabel2", "lab", "Panel1"}) {
        QTest::addRow("Enter on the link %s is Controlla", link)
            << "online" << link << enter << link << 1 << true;
        QTest::addRow("Enter on the link %s offline", link)
            << "offline" << link << enter << link << 0 << true;
    }
    // Shift+Enter on "Chiudi" neither closes the window nor checks.
    QTest::newRow("Shift+Enter on Chiudi") << "online"
                                           << "Button1" << shiftEnter << "Button1" << 0 << true;
    // With the update button disabled, the focus starts on "Chiudi", yet Enter there does not
    // close the window unless the user moved the focus to it.
    QTest::newRow("Enter opened offline") << "offline"
                                          << "" << enter << "Button1" << 0 << true;
    QTest::newRow("Enter after a failed check") << "failed"
                                                << "" << enter << "Button1" << 0 << true;
    // Escape closes the window in every state without making a request.
    QTest::newRow("Escape on Controlla") << "online"
                                         << "cmdUpgrades" << esc << "cmdUpgrades" << 0 << false;
    QTest::newRow("Escape after a failed check") << "failed"
                                                 << "" << esc << "Button1" << 0 << false;
}

void TestUpdateCheck::keys() {
    QFETCH(QString, state);
    QFETCH(QString, focus);
    QFETCH(QKeySequence, key);
    QFETCH(QString, focused);
    QFETCH(int, checks);
    QFETCH(bool, open);
    // "failed" is online too; only its first queued reply differs.
    SetLink(state == "offline" ? Link::Down : Link::Up);
    (*http)->replies << (state == "failed" ? FakeHttp::Fail(QStringLiteral("refused"))
                                           : FakeHttp::Ok("0.8|"));
    (*http)->replies << FakeHttp::Ok("0.8|");
    auto about = Open();
    about->show();
    QVERIFY(QTest::qWaitForWindowActive(about.get()));
    if (state == "failed") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE((*dialogs)->texts(QStringLiteral("error")), QStringList{EmptyNumber});
        QVERIFY(!about->cmdUpgrades->isEnabled());
    }
    if (!focus.isEmpty()) {
        // Tabbed to, from elsewhere when it holds the focus already.
        auto* target = about->findChild<QWidget*>(focus);
        if (target->hasFocus())
            (target == about->immagine ? about->XKLabel1 : about->immagine)
                ->setFocus(Qt::TabFocusReason);
        target->setFocus(Qt::TabFocusReason);
    }
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);

    // Only requests made by the key are counted; the failing check made during setup is left out.
    const qsizetype before = (*http)->requests.size();
    QTest::keySequence(QApplication::focusWidget(), key);
    // Lets events posted by the key, such as a deferred close, run before the checks.
    QCoreApplication::processEvents();

    QCOMPARE((*http)->requests.size() - before, qsizetype(checks));
    QCOMPARE(about->isVisible(), open);
}

void TestUpdateCheck::requestBytesOfTheUpdateGet() {
    // With the fake gone, the real client sends the request to the local server.
    http.reset(); // the real client
    TestHttpServer server;
    server.respond(Response200("0.9|http://127.0.0.1/download"));
    // The backslashed address reaches the server as the path /aggiornamenti/velotip.txt.
    auto about = Open(
        QStringLiteral("http:\\\\127.0.0.1:%1\\aggiornamenti\\velotip.txt").arg(server.port()));

    about->cmdUpgrades->click();

    // The request must match byte for byte, headers and their order included.
    QCOMPARE(server.requests(), QList<QByteArray>{ExpectedRequest(server.port())});
    QCOMPARE(about->check->text(), Newer("0.9"));
    QCOMPARE(Opened(), QStringList{"http://127.0.0.1/download"});
    QVERIFY((*dialogs)->calls.isEmpty());
}

void TestUpdateCheck::cookiesLastWithTheWindow() {
    http.reset();
    TestHttpServer server;
    // Three queued replies; only the first sets a cookie.
    server.respond(Response200("0.8|", "Set-Cookie: sessione=abc; Path=/\r\n"));
    server.respond(Response200("0.8|"));
    server.respond(Response200("0.8|"));
    const QString url =
        QStringLiteral("http:\\\\127.0.0.1:%1\\aggiornamenti\\velotip.txt").arg(server.port());

    auto first = Open(url);
    first->cmdUpgrades->click();
    first->cmdUpgrades->click(); // the same window: the cookie goes back
    // Destroying the first window drops the cookie it received.
    first.reset();
    auto second = Open(url); // a new window starts without cookies
    second->cmdUpgrades->click();

    const quint16 port = server.port();
    // First request with no cookie, the second from the same window with it, and the third from
    // the new window without it.
    QCOMPARE(server.requests(),
             (QList<QByteArray>{ExpectedRequest(port), ExpectedRequest(port, "sessione=abc"),
                                ExpectedRequest(port)}));
    QCOMPARE(second->check->text(), NoUpdates);
    QVERIFY((*dialogs)->calls.isEmpty());
}

void TestUpdateCheck::badServers_data() {
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("error");
    const QByteArray address = "0.9|http://127.0.0.1/download";
    // 29 address bytes, plus "?", plus 65536 bytes of padding makes 65566, above the 64 * 1024
    // limit passed to the client in badServers.
    const QByteArray padded = address + "?" + QByteArray(64 * 1024, 'a');
    QTest::newRow("oversized, announced")
        << "at once" << Response200(padded) << NotChecked << QStringList() << EmptyNumber;
    QTest::newRow("oversized, up to close")
        << "at once" << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + padded
        << NotChecked << QStringList() << EmptyNumber;
    // One byte every 100 ms: the time-out comes while the address is still arriving.
    QTest::newRow("slow drip past the time-out")
        << "drip" << Response200(address) << NotChecked << QStringList() << EmptyNumber;
    QTest::newRow("never answers")
        << "silent" << QByteArray() << NotChecked << QStringList() << EmptyNumber;
    // The only row that succeeds. The trailing CRLF is not part of the address that gets opened.
    QTest::newRow("line end after the address")
        << "at once" << Response200(address + "\r\n") << Newer("0.9")
        << QStringList{"http://127.0.0.1/download"} << QString();
}

// The real client against a local server, with time-outs short enough for a test.
void TestUpdateCheck::badServers() {
    QFETCH(QString, behaviour);
    QFETCH(QByteArray, raw);
    QFETCH(QString, status);
    QFETCH(QStringList, opened);
    QFETCH(QString, error);
    http.reset();
    // The real curl-based service, with the given HttpLimits, in place of the fake.
    ScopedSeam<HttpService, CurlHttpService> real(HttpLimits{500, 1000, 64 * 1024});
    TestHttpServer server;
    // "silent" accepts the connection and never replies, "drip" sends the reply slowly, and
    // anything else sends it at once.
    if (behaviour == "silent")
        server.respondNever();
    else if (behaviour == "drip")
        server.respondSlowly(raw, raw.indexOf("\r\n\r\n") + 8, 100);
    else
        server.respond(raw);
    auto about = Open(
        QStringLiteral("http:\\\\127.0.0.1:%1\\aggiornamenti\\velotip.txt").arg(server.port()));
    about->show();

    // How long the window was blocked. It is only logged, never compared.
    QElapsedTimer frozen;
    frozen.start();
    QTest::keyClick(about.get(), Qt::Key_Return); // "Controlla", the default button
    qInfo("window back after %lld ms", frozen.elapsed());

    QCOMPARE(server.requests(), QList<QByteArray>{ExpectedRequest(server.port())});
    QCOMPARE(about->check->text(), status);
    QCOMPARE(Opened(), opened);
    QCOMPARE((*dialogs)->texts(QStringLiteral("error")),
             error.isEmpty() ? QStringList{} : QStringList{error});
    QCOMPARE(about->Label7->text(), Hint);
    // The update button stays enabled only when no error box came up.
    QCOMPARE(about->cmdUpgrades->isEnabled(), error.isEmpty());
    // The window answers again: Esc closes it.
    QTest::keyClick(about.get(), Qt::Key_Escape);
    QVERIFY(!about->isVisible());
}

// Without its HTTP module the program still runs; the check fails as a broken connection does.
void TestUpdateCheck::moduleMissing() {
    http.reset();
    QTemporaryDir empty;
    // Points the service at a module path inside an empty temporary directory, so the module
    // cannot be loaded.
    ScopedSeam<HttpService, CurlHttpService> real(
        HttpLimits{}, empty.filePath(QStringLiteral("velotip-http.so")));
    TestHttpServer server;
    server.respond(Response200("0.9|http://127.0.0.1/download"));
    auto about = Open(
        QStringLiteral("http:\\\\127.0.0.1:%1\\aggiornamenti\\velotip.txt").arg(server.port()));
    about->show();

    QTest::keyClick(about.get(), Qt::Key_Return);

    // No request ever left the program.
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(about->check->text(), NotChecked);
    QCOMPARE(about->Label7->text(), Hint);
    QVERIFY(Opened().isEmpty());
    // The same error box as a failed GET: the empty reply fails to convert.
    QCOMPARE((*dialogs)->texts(QStringLiteral("error")), QStringList{EmptyNumber});
    QVERIFY(!about->cmdUpgrades->isEnabled());
    QVERIFY(!about->tmrCheckOnline->isActive());
    QTest::keyClick(about.get(), Qt::Key_Escape);
    QVERIFY(!about->isVisible());
}

void TestUpdateCheck::creation_data() {
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("connected") << Link::Up << Connected << true;
    QTest::newRow("disconnected") << Link::Down << Disconnected << false;
    QTest::newRow("test fails") << Link::Broken << Disconnected << false;
}

void TestUpdateCheck::creation() {
    QFETCH(Link, link);
    QFETCH(QString, status);
    QFETCH(bool, enabled);
    SetLink(link);
    auto about = Open();
    // Polled once already, before anyone shows the window.
    QCOMPARE((*connection)->calls, 1);
    QVERIFY(!about->isVisible());
    QCOMPARE(about->check->text(), status);
    QCOMPARE(about->cmdUpgrades->isEnabled(), enabled);
    QCOMPARE(about->Label7->isEnabled(), enabled);
    QVERIFY(about->tmrCheckOnline->isActive());
    // The poll repeats every 250 ms.
    QCOMPARE(about->tmrCheckOnline->interval(), 250);
}

void TestUpdateCheck::poll_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("comes up") << Disconnected << Link::Up << Connected << true;
    QTest::newRow("goes down") << Connected << Link::Down << Disconnected << false;
    QTest::newRow("test fails") << Connected << Link::Broken << Disconnected << false;
    // A status text is replaced whatever its letter case, and also when other words come before
    // it.
    QTest::newRow("status text in other case")
        << QStringLiteral("STATUS: CONNESSO.") << Link::Up << Connected << true;
    QTest::newRow("status text inside")
        << QStringLiteral("Ultimo status: ignoto") << Link::Down << Disconnected << false;
    // The outcome of a check is no status text: it stays.
    QTest::newRow("no updates stays") << NoUpdates << Link::Down << NoUpdates << false;
    QTest::newRow("newer stays") << Newer("0.9") << Link::Up << Newer("0.9") << true;
    QTest::newRow("not checked stays") << NotChecked << Link::Up << NotChecked << true;
    QTest::newRow("checking stays") << Checking << Link::Broken << Checking << false;
}

void TestUpdateCheck::poll() {
    QFETCH(QString, shown);
    QFETCH(Link, link);
    QFETCH(QString, status);
    QFETCH(bool, enabled);
    SetLink(enabled ? Link::Down : Link::Up); // the button starts the other way
    auto about = Open();
    QCOMPARE(about->cmdUpgrades->isEnabled(), !enabled);
    // Puts the text that the next poll will find.
    about->check->setText(shown);

    SetLink(link);
    Tick(*about);

    QCOMPARE(about->check->text(), status);
    QCOMPARE(about->cmdUpgrades->isEnabled(), enabled);
    QCOMPARE(about->Label7->isEnabled(), enabled);
    QVERIFY((*dialogs)->calls.isEmpty());
}

void TestUpdateCheck::outcomeStaysWhileButtonFollows() {
    (*http)->replies << FakeHttp::Ok("0.8|");
    auto about = Open();
    about->cmdUpgrades->click();
    QCOMPARE(about->check->text(), NoUpdates);

    SetLink(Link::Down);
    Tick(*about);
    // Going offline keeps the outcome but disables the update area.
    QCOMPARE(about->check->text(), NoUpdates);
    QVERIFY(!about->cmdUpgrades->isEnabled());
    QVERIFY(!about->Label7->isEnabled());

    SetLink(Link::Up);
    Tick(*about);
    QCOMPARE(about->check->text(), NoUpdates);
    // Coming back online re-enables it, and the outcome still stays.
    QVERIFY(about->cmdUpgrades->isEnabled());
    QVERIFY(about->Label7->isEnabled());
}

void TestUpdateCheck::updateAddressOverride() {
    const QString local = QStringLiteral("http:\\\\127.0.0.1:8080\\aggiornamenti\\velotip.txt");
    qputenv("VELOTIP_UPDATE_URL", local.toUtf8());
    const QString overridden = MakerUpdateURL();
    // An empty value counts as unset, so the maker's default address is built.
    qputenv("VELOTIP_UPDATE_URL", QByteArray());
    const QString emptyValue = MakerUpdateURL();
    // Unset before any compare, because a failing QCOMPARE returns early and would otherwise leave
    // the variable set for later tests.
    qunsetenv("VELOTIP_UPDATE_URL");
    QCOMPARE(overridden, local);
    // The default is the maker host from Deployment with the fixed path, written with backslashes.
    const QString maker = QStringLiteral("http:\\\\") + QString::fromUtf8(Deployment::MakerHost) +
                          QStringLiteral("\\aggiornamenti\\velotip.txt");
    QCOMPARE(emptyValue, maker);
    QCOMPARE(MakerUpdateURL(), maker);
}

// The text before the first dot of a reply that is no version reaches the error box. The
// reply comes over plain HTTP from anyone on the way: the box shows its characters, draws no
// markup, loads no picture, offers no link, and stays on the screen.
void TestUpdateCheck::replyShowsAsText_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("whole"); // the text fits the screen and shows whole
    // No dot in the picture's path: the reply is cut at the first one.
    const QByteArray picture = QFile::encodeName(RedPicturePath());
    QTest::newRow("link to a local file")
        << QByteArray("<a href=file:///etc/passwd>Clicca qui per aggiornare</a>.9|x") << true;
    QTest::newRow("web link") << QByteArray("<a href=\"http://localhost/x\">Aggiorna</a>.9|x")
                              << true;
    QTest::newRow("big picture") << "<img src=\"" + picture + "\" width=3000 height=2000>.9|x"
                                 << true;
    QTest::newRow("red heading") << QByteArray("<h1 style=\"color:red\">GRANDE</h1>.9|x") << true;
    // A single 60000-character line cannot fit on the screen, so it is expected to be cut.
    QTest::newRow("long line") << QByteArray(60000, 'x') + ".9|x" << false;
    QByteArray lines;
    for (int i = 0; i < 3000; ++i)
        lines += "riga\n";
    QTest::newRow("many lines") << lines + ".9|x" << false;
}

void TestUpdateCheck::replyShowsAsText() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, whole);
    const QString picture = RedPicturePath();
    // A solid red 600x400 PNG. If the box loaded the img tag, red pixels would show in its text.
    QImage redPicture(600, 400, QImage::Format_RGB32);
    redPicture.fill(Qt::red);
    QVERIFY(redPicture.save(picture, "PNG"));
    // Removes the picture on every exit, including early returns from failed checks.
    const auto removePicture = qScopeGuard([&] { QFile::remove(picture); });
    dialogs.reset(); // the real message boxes
    OpenedUrls desktop;
    (*http)->replies << FakeHttp::Ok(reply);
    auto about = Open();
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));
    // The expected text is the part of the reply before its first dot, decoded as Latin-1.
    const QString expected = QStringLiteral("'") +
                             QString::fromLatin1(reply.left(reply.indexOf('.'))) +
                             QStringLiteral("' is not a valid integer value.");

    bool seen = false;
    QString shown;
    QRect box, room;
    int red = -1;
    // The error box runs modally inside click(), so a 10 ms timer looks for it from within that
    // loop.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* message = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                message = box;
        // seen makes sure only the first visible box is handled.
        if (!message || seen || !QTest::qWaitForWindowExposed(message))
            return;
        seen = true;
        shown = message->text();
        box = message->frameGeometry();
        room = message->screen()->availableGeometry();
        // Clicked all over, the text opens nothing.
        auto* label = message->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label)
            red = reddish(label->grab().toImage()); // the text's, not the error icon's
        if (label)
            for (int y = 2; y < std::min(label->height(), 200); y += 6)
                for (int x = 2; x < std::min(label->width(), 400); x += 12)
                    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, y));
        // Closing the box ends its modal loop, so the click on "Controlla" can return.
        message->button(QMessageBox::Ok)->click();
    });
    poll.start();
    about->cmdUpgrades->click();

    QVERIFY(seen);
    if (whole) {
        QCOMPARE(shown, expected);
    } else {
        // Cut to what the screen holds, its beginning kept.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.size() > 20);
        // Without the ellipsis, what is shown must be the beginning of the expected text.
        QVERIFY(expected.startsWith(shown.chopped(1)));
    }
    // red stays -1 if the label was not found, so comparing against 0 also proves the label was
    // there.
    QCOMPARE(red, 0);
    // On failure, the message gives the box's size and position.
    QVERIFY2(room.contains(box), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                .arg(box.width())
                                                .arg(box.height())
                                                .arg(box.x())
                                                .arg(box.y())));
    // No clicked link reached the desktop's URL handlers.
    QCOMPARE(desktop.urls, QList<QUrl>{});
    QVERIFY(Opened().isEmpty());
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
