#include "Unit1.h"
#include "Application.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "Exceptions.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Version.h"
#include "brellinwork.h"
#include "frmAboutUnit.h"
#include <QCloseEvent>
#include <QFocusEvent>
#include <memory>

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    setWindowTitle(QStringLiteral("Velotip v. ") + QString::fromLatin1(Version::Release));
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TfrmMain::BitBtn1Click);
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);
    ConnectGuarded(babout, &QPushButton::clicked, this, &TfrmMain::baboutClick);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TfrmMain::Button2Click);
    ConnectGuarded(Button3, &QPushButton::clicked, this, &TfrmMain::Button3Click);
    // Each level is read out with what it means, as the label beside it says.
    easy->setAccessibleDescription(Label4->text());
    medium->setAccessibleDescription(Label5->text());
    hard->setAccessibleDescription(Label1->text());
    for (QRadioButton* level : {easy, medium, hard})
        level->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // Tab into the level group lands on the chosen level, not on the first of the three.
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        auto* level = qobject_cast<QRadioButton*>(watched);
        if (level && !level->isChecked() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
            for (QRadioButton* chosen : {easy, medium, hard})
                if (chosen->isChecked())
                    chosen->setFocus(reason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::BitBtn1Click() {
    if (easy->isChecked())
        SentenceCount = 5;
    if (medium->isChecked())
        SentenceCount = 10;
    if (hard->isChecked())
        SentenceCount = 15;
    // Freed when the modal showing ends, whichever way it ends.
    auto labv = std::make_unique<Tlabv>(this);
    labv->exec();
}

void TfrmMain::Button1Click() {
    ShowRecordsWindow(this);
}

void TfrmMain::baboutClick() {
    // Created afresh for every opening and freed as soon as its modal showing ends.
    auto frmAbout = std::make_unique<TfrmAbout>(this);
    frmAbout->VersionMajor = Version::Major;
    frmAbout->VersionMinor = Version::Minor;
    frmAbout->UpdateURL = MakerUpdateURL();
    Application().ProcessMessages();
    frmAbout->ProgramTitle = QStringLiteral("Velotip ") + QString::fromLatin1(Version::Release);
    frmAbout->ProductPageURL = MakerProductPageURL();
    Application().ProcessMessages();
    frmAbout->setWindowTitle(QStringLiteral("Informazioni su ") + frmAbout->ProgramTitle);
    frmAbout->exec();
}

void TfrmMain::Button2Click() {
    close();
}

void TfrmMain::Button3Click() {
    try {
        ShellOpen(Application().ExeDir() + QStringLiteral("help.htm"));
    } catch (const std::exception& e) {
        ShowMessage(ExceptionMessage(e));
    }
}

// Every way of closing the Main window shows the About window first.
void TfrmMain::FormClose() {
    baboutClick();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    event->accept();
}
