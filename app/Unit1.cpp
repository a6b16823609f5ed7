#include "Unit1.h"
#include "Application.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "Exceptions.h"
#include "Unit2.h"
#include "brellinwork.h"
#include <QCloseEvent>
#include <memory>

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    setWindowTitle(QStringLiteral("Velotip v. 0.8"));
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TfrmMain::BitBtn1Click);
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);
    ConnectGuarded(babout, &QPushButton::clicked, this, &TfrmMain::baboutClick);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TfrmMain::Button2Click);
    ConnectGuarded(Button3, &QPushButton::clicked, this, &TfrmMain::Button3Click);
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

void TfrmMain::Button1Click() {}

void TfrmMain::baboutClick() {}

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

void TfrmMain::FormClose() {}

void TfrmMain::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    event->accept();
}
