// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "HttpClient.h"
#include "IQShine.h"
#include "ui_frmAbout.h"
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>

// Turns a press and release of the left button inside a watched widget into clicked(), the
// click event that labels, pictures and panels lack.
class Announcer;

class TClickRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void Watch(QWidget* widget);
    // Also a Tab stop, clicked by Space and framed while it has the focus.
    void WatchWithKeyboard(QWidget* widget);
signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* FPressed = nullptr;
};

// The maker's addresses as the Main window hands them to the About window. A set
// VELOTIP_UPDATE_URL replaces the update address (tests, portable set-ups).
QString MakerUpdateURL();
QString MakerProductPageURL();

// The About window: credits and links, the contribution box and the update area.
class TfrmAbout : public QDialog, public Ui::frmAbout {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner = nullptr);
    ~TfrmAbout() override;

    // Set by the opener before the window is shown.
    std::int32_t VersionMajor = 0;
    std::int32_t VersionMinor = 0;
    QString UpdateURL;
    QString ProgramTitle;
    QString ProductPageURL;

    void FormCreate();
    void immagineClick();
    void XKLabel1Click();
    void XKLabel2Click();
    void XKLabel5Click();
    void Panel1Click();
    void Button1Click();
    void tmrShineTimer();
    void tmrCheckOnlineTimer();
    void cmdUpgradesClick();

    std::unique_ptr<QTimer> tmrCheckOnline;
    std::unique_ptr<QTimer> tmrShine;
    std::unique_ptr<TIQShine> IQShine1;
    // The window's own HTTP client: its cookies last as long as the window.
    std::unique_ptr<HttpClient> http = NewHttpClient();
    // Tells a screen reader the update check's outcome, which a label's change does not.
    Announcer* Speech = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enables or disables "Controlla"; the focus that disabling hands on is no one's choice.
    void EnableUpdates(bool enabled);
    void SetUpAccess();
    void SmoothPictures();
    void FitUpdateArea();
    void PollConnection();
    void OpenLink(const QString& target);

    // The button the user gave the focus to (Tab, Shift+Tab, the mouse), which Enter presses.
    QPointer<QWidget> FocusChosen;
    bool HandingFocusOn = false;
};
