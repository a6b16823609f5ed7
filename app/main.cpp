// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include "Look.h"
#include "ProgramInfo.h"
#include "Unit1.h"
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Without a display Qt aborts with a core dump. Say plainly what is missing and end with
// status 1 instead.
constexpr char kNoDisplay[] =
    "Velotip richiede un desktop grafico e non è stato trovato nessun display.\n";

bool NoDisplayNamed() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// GNOME and other Wayland sessions run an X server beside the compositor (Xwayland). As its
// client the program keeps the clipboard empty while another program holds the focus, places
// its windows where they belong and takes the sparkle's pixels as everywhere else; a Wayland
// client can do none of that. A platform the user names, by variable or argument, wins.
void PreferX11(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return;
    // Without a reachable X server Qt goes on to the next platform of the list.
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

// While the application object connects to the display, the platform's complaints are held
// back: a display that cannot be reached then gives the one line above, not Qt's three.
QtMessageHandler previousHandler = nullptr;
QStringList heldBack;
QStringList xcbHeldBack; // from an X server tried first, before Wayland

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        heldBack = xcbHeldBack + heldBack;
        const bool display = heldBack.join(QLatin1Char('\n')).contains(QLatin1String("display"));
        if (display) {
            std::fputs(kNoDisplay, stderr);
        } else {
            for (const QString& held : heldBack)
                std::fprintf(stderr, "%s\n", qPrintable(held));
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
        std::fflush(stderr);
        _exit(1);
    }
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) {
        // An X server that cannot be reached is no news when the program goes on under
        // Wayland; the complaints come only when no platform could start.
        const bool xcb = std::strcmp(context.category, "qt.qpa.xcb") == 0 ||
                         message.contains(QLatin1String("\"xcb\""));
        if (xcb && qgetenv("QT_QPA_PLATFORM") == "xcb;wayland") {
            xcbHeldBack << message;
            return;
        }
        heldBack << message;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char* argv[]) {
    if (NoDisplayNamed()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    PreferX11(argc, argv);
    previousHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        heldBack = xcbHeldBack + heldBack;
    for (const QString& held : heldBack)
        std::fprintf(stderr, "%s\n", qPrintable(held));
    heldBack.clear();

    SetProgramInfo();
    ApplyLook(app);
    QApplication::setWindowIcon(ProgramWindowIcon());
    Application().SetTitle(QStringLiteral("Velotip"));

    TfrmMain frmMain;
    Application().SetMainForm(&frmMain);
    CentreOnScreen(&frmMain);
    frmMain.show();
    return app.exec();
}
