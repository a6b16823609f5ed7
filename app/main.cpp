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

// While the application object connects to the display, the platform's complaints are held
// back: a display that cannot be reached then gives the one line above, not Qt's three.
QtMessageHandler previousHandler = nullptr;
QStringList heldBack;

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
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
    previousHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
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
