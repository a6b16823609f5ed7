#include "Application.h"
#include "Look.h"
#include "ProgramInfo.h"
#include "Unit1.h"
#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetProgramInfo();
    ApplyLook(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velotip.png")));
    Application().SetTitle(QStringLiteral("Velotip"));

    TfrmMain frmMain;
    Application().SetMainForm(&frmMain);
    CentreOnScreen(&frmMain);
    frmMain.show();
    return app.exec();
}
