// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// How long "Controlla" holds the About window with the client's real bounds, against local
// servers that never let the request finish: one that accepts and never answers, one that
// drips a byte a second, and one whose full accept queue leaves the connection pending.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_update_freeze   (about 20 s)
#include "Application.h"
#include "Connection.h"
#include "Dialogs.h"
#include "FakeConnectionState.h"
#include "FakeDialogs.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "HttpClient.h"
#include "Screen.h"
#include "Shell.h"
#include "TestHttpServer.h"
#include "frmAboutUnit.h"
#include <QApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listener whose one-place accept queue is full: further connects stay pending.
quint16 PendingPort(int fds[3]) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    fds[0] = socket(AF_INET, SOCK_STREAM, 0);
    if (bind(fds[0], reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fds[0], 0) != 0 ||
        getsockname(fds[0], reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    for (int i = 1; i < 3; ++i) {
        fds[i] = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    return ntohs(address.sin_port);
}

void Measure(const char* name, const QString& url) {
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmAbout about;
    about.VersionMajor = 0;
    about.VersionMinor = 8;
    about.UpdateURL = url;
    about.show();
    QCoreApplication::processEvents();
    QElapsedTimer frozen;
    frozen.start();
    about.cmdUpgrades->click(); // returns when the window answers again
    std::printf(
        "%-28s window held %.2f s; status \"%s\", %s\n", name, frozen.nsecsElapsed() / 1e9,
        qPrintable(about.check->text()),
        dialogs->calls.isEmpty()
            ? "no error box"
            : qPrintable(QStringLiteral("error box \"%1\"").arg(dialogs->calls.first().text)));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Application().SetTitle(QStringLiteral("Velotip"));
    ScopedSeam<ConnectionState, FakeConnectionState> connection(true);
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen(1024, 768);
    const HttpLimits bounds;
    std::printf("update check bounds: connect %d ms, whole request %d ms, reply %d bytes\n",
                bounds.connectTimeoutMs, bounds.totalTimeoutMs, bounds.maxBodyBytes);

    TestHttpServer silent;
    silent.respondNever();
    Measure("server never answers", silent.url(QStringLiteral("/aggiornamenti/velotip.txt")));

    TestHttpServer drip;
    drip.respondSlowly("HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n0.9|http://127.0.0.1/download",
                       0, 1000);
    Measure("a byte a second", drip.url(QStringLiteral("/aggiornamenti/velotip.txt")));

    int fds[3] = {-1, -1, -1};
    const quint16 pending = PendingPort(fds);
    Measure("connection stays pending",
            QStringLiteral("http://127.0.0.1:%1/aggiornamenti/velotip.txt").arg(pending));
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    if (!shell->calls.isEmpty())
        std::printf("unexpected: an address was opened\n");
    return 0;
}
