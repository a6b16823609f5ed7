// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The HTTP module, and the libcurl it brings, enter the process only when an update check
// sends its request: not at start-up, not with the About window and its connection poll.
// This suite links neither Qt Network nor libcurl, so whatever maps them is the program.
#include "Application.h"
#include "Connection.h"
#include "Dialogs.h"
#include "FakeConnectionState.h"
#include "FakeDialogs.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "LoopbackListener.h"
#include "MappedLibraries.h"
#include "Screen.h"
#include "Shell.h"
#include "Unit1.h"
#include "frmAboutUnit.h"
#include <QFile>
#include <QtTest>
#include <functional>
#include <thread>

namespace {

// Which of the libraries that only a request needs the process has mapped.
QStringList NetworkLibrariesMapped() {
    return MappedAmong({"/velotip-http.so", "/libcurl.so", "/libQt6Network.so"});
}

// Answers one request on 127.0.0.1 with a fixed response, on a thread of its own.
class OneShotServer {
public:
    explicit OneShotServer(QByteArray response) : response_(std::move(response)) {
        sockaddr_in address;
        listener_ = ListenOnLoopback(1, address);
        if (listener_ < 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneShotServer() {
        if (listener_ >= 0)
            shutdown(listener_, SHUT_RDWR); // ends an accept still waiting
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    quint16 port() const { return port_; }
    QByteArray request; // read on the server's thread; look after the destructor or the reply

private:
    void Serve() {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        (void)!write(client, response_.constData(), size_t(response_.size()));
        close(client);
    }

    QByteArray response_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

// Runs a step on the About window once it is shown modally, then closes it with Esc.
class WhileAboutIsOpen : public QObject {
public:
    explicit WhileAboutIsOpen(std::function<void(TfrmAbout&)> step) : step_(std::move(step)) {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
            if (!about)
                return;
            timer_.stop();
            step_(*about);
            QTest::keyClick(about, Qt::Key_Escape);
            ++closed;
        });
        timer_.start();
    }
    int closed = 0;

private:
    std::function<void(TfrmAbout&)> step_;
    QTimer timer_;
};

} // namespace

class TestHttpOnDemand : public QObject {
    Q_OBJECT
private slots:
    void loadedOnlyByACheck();
};

void TestHttpOnDemand::loadedOnlyByACheck() {
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen(1024, 768);
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    Application().SetTitle(QStringLiteral("Velotip"));

    // Start-up, as the program's entry does it.
    TfrmMain main;
    Application().SetMainForm(&main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(NetworkLibrariesMapped(), QStringList());

    // "About...": the window with the real connection poll, run a few times.
    int polls = 0;
    WhileAboutIsOpen look([&](TfrmAbout& about) {
        for (; polls < 5; ++polls)
            about.tmrCheckOnlineTimer();
    });
    QTest::keyClick(main.babout, Qt::Key_Space);
    QCOMPARE(look.closed, 1);
    QCOMPARE(polls, 5);
    QCOMPARE(NetworkLibrariesMapped(), QStringList());

    // "Controlla" sends the request: now the module comes in, and libcurl with it.
    ScopedSeam<ConnectionState, FakeConnectionState> connection(true);
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n0.8|");
    QVERIFY(server.port());
    qputenv("VELOTIP_UPDATE_URL",
            QStringLiteral("http:\\\\127.0.0.1:%1\\v.txt").arg(server.port()).toUtf8());
    QString outcome;
    WhileAboutIsOpen check([&](TfrmAbout& about) {
        QTest::keyClick(&about, Qt::Key_Return);
        outcome = about.check->text();
    });
    QTest::keyClick(main.babout, Qt::Key_Space);
    qunsetenv("VELOTIP_UPDATE_URL");
    QCOMPARE(check.closed, 1);
    QCOMPARE(outcome, QStringLiteral("Non ci sono aggiornamenti."));
    QVERIFY(server.request.startsWith("GET /v.txt HTTP/1.1\r\n"));
    QCOMPARE(NetworkLibrariesMapped(),
             (QStringList{QStringLiteral("/velotip-http.so"), QStringLiteral("/libcurl.so")}));
    QVERIFY(dialogs->calls.isEmpty());
    Application().SetMainForm(nullptr);
}

QTEST_MAIN(TestHttpOnDemand)
#include "tst_http_on_demand.moc"
