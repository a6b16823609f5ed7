// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Unit1.h"
#include "Access.h"
#include "Application.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "Exceptions.h"
#include "HistoryOpener.h"
#include "Look.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Version.h"
#include "brellinwork.h"
#include "frmAboutUnit.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <memory>

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    OfferCloseOnly(this);
    setWindowTitle(QStringLiteral("Velotip v. ") + QString::fromLatin1(Version::Release));
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, &TfrmMain::BitBtn1Click);
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);
    ConnectGuarded(babout, &QPushButton::clicked, this, &TfrmMain::baboutClick);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &TfrmMain::Button2Click);
    ConnectGuarded(Button3, &QPushButton::clicked, this, &TfrmMain::Button3Click);
    ConnectGuarded(Button4, &QPushButton::clicked, this, &TfrmMain::Button4Click);
    // "Storico..." sits in a row of its own under the column of buttons, as wide as they are,
    // so that the controls above keep their places and sizes.
    Button4->setFixedWidth(buttonColumn->sizeHint().width());
    // Each level is read out with what it means, as the label beside it says.
    easy->setAccessibleDescription(Label4->text());
    medium->setAccessibleDescription(Label5->text());
    hard->setAccessibleDescription(Label1->text());
    // Tab into the level group lands on the chosen level only: the others take the focus by
    // arrow key or click, not by Tab. A screen reader is then told of that level alone, where
    // moving the focus on from a level Tab reached would tell it of both, in the wrong order.
    for (QRadioButton* level : {easy, medium, hard})
        connect(level, &QRadioButton::toggled, this, [level](bool checked) {
            level->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    for (QRadioButton* level : {easy, medium, hard})
        level->setFocusPolicy(level->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    // A top-level QWidget is a "filler" to a screen reader, which then has no title to read.
    SetAccessibleRole(this, QAccessible::Window);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, as Space does: outside a dialog a button takes Enter
    // by itself only when it is the default one ("Vai!").
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled() && button->window() == this) {
            if (!event->isAutoRepeat())
                button->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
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

void TfrmMain::Button4Click() {
    ShowHistoryWindow(this);
}

// Every way of closing the Main window shows the About window first.
void TfrmMain::FormClose() {
    baboutClick();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    event->accept();
}
