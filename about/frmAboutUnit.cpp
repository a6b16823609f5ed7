// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "frmAboutUnit.h"
#include "Access.h"
#include "Announcer.h"
#include "AnsiText.h"
#include "Application.h"
#include "Connection.h"
#include "Deployment.h"
#include "ErrorGuard.h"
#include "Look.h"
#include "Shell.h"
#include "UpdateReply.h"
#include "brellinwork.h"
#include <QBitmap>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

void TClickRelay::Watch(QWidget* widget) {
    widget->installEventFilter(this);
}

void TClickRelay::WatchWithKeyboard(QWidget* widget) {
    Watch(widget);
    // Reached by Tab only: a mouse click leaves the focus where it was.
    widget->setFocusPolicy(Qt::TabFocus);
}

bool TClickRelay::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Space on a focused link clicks it, as on a button. Enter stays the window's: on a
        // link it means "Controlla".
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier ||
            !widget->hasFocus())
            return false;
        if (!key->isAutoRepeat())
            emit clicked();
        return true;
    }
    case QEvent::Paint: {
        if (!widget->hasFocus())
            return false;
        // Drawn as usual, then framed so that the keyboard user sees where the focus is.
        static_cast<QObject*>(widget)->event(event);
        QPainter painter(widget);
        QStyleOptionFocusRect option;
        option.initFrom(widget);
        widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        FPressed = watched;
        return true; // taken here, so the parent panel does not click as well
    case QEvent::MouseButtonDblClick:
        // The second press of a double click is no new click.
        FPressed = nullptr;
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const bool click = FPressed == watched && static_cast<QWidget*>(watched)->rect().contains(
                                                      mouse->position().toPoint());
        FPressed = nullptr;
        if (click)
            emit clicked();
        return true;
    }
    default:
        return false;
    }
}

QString MakerUpdateURL() {
    const QString overridden = qEnvironmentVariable("VELOTIP_UPDATE_URL");
    if (!overridden.isEmpty())
        return overridden;
    return QStringLiteral("http:\\\\") + QString::fromUtf8(Deployment::MakerHost) +
           QStringLiteral("\\aggiornamenti\\velotip.txt");
}

QString MakerProductPageURL() {
    return QStringLiteral("http:\\\\") + QString::fromUtf8(Deployment::MakerHost) +
           QStringLiteral("\\web\\software.asp?id=16");
}

TfrmAbout::TfrmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setupUi(this);
    OfferCloseOnly(this);
    setFixedSize(size());
    // The status texts carry what the update server answered: never markup.
    check->setTextFormat(Qt::PlainText);
    Label7->setTextFormat(Qt::PlainText);

    // The deployment's people and addresses.
    Label10->setText(QString::fromUtf8(Deployment::AuthorName));
    XKLabel1->setText(QString::fromUtf8(Deployment::ContactMail));
    XKLabel2->setText(QString::fromUtf8(Deployment::MakerHost));
    Label5->setText(QString::fromUtf8(Deployment::BetaName));
    lab->setText(QString::fromUtf8(Deployment::BetaHost));

    // Sizes the designer gives in pixels: 10 points (13 px) and Verdana 8 points (11 px).
    QFont big = XKLabel2->font();
    big.setPixelSize(13);
    XKLabel2->setFont(big);
    QFont status = check->font();
    status.setFamily(QStringLiteral("Verdana"));
    status.setPixelSize(11);
    check->setFont(status);
    for (QLabel* autoSized : {Label6, Label10, Label1, Label5, Label3, check, Label7})
        autoSized->adjustSize();
    // The designed 13 pixels are a line of the designer's face; ours reaches lower, and the
    // descenders (and the underline under the pointer) would be cut.
    for (QLabel* link : {XKLabel1, XKLabel2, lab})
        link->resize(link->width(), std::max(link->height(), link->sizeHint().height()));
    FitUpdateArea();

    // The logo is transparent: the colour of its bottom-left pixel lets the window through.
    QPixmap logo = Image2->pixmap();
    if (!logo.isNull()) {
        const QImage picture = logo.toImage();
        logo.setMask(QBitmap::fromImage(
            picture.createMaskFromColor(picture.pixel(0, picture.height() - 1), Qt::MaskInColor)));
        Image2->setPixmap(logo);
    }
    SmoothPictures();
    // One icon for every opening: the pixmaps a window system takes from an icon stay cached
    // under that icon, so a new one at each opening would add its own for the program's life.
    static const QIcon icon = [] {
        QIcon made;
        for (int size : {16, 32, 48})
            made.addFile(QStringLiteral(":/about/about_%1.png").arg(size));
        return made;
    }();
    setWindowIcon(icon);

    auto relay = [this](std::initializer_list<QWidget*> widgets, void (TfrmAbout::*handler)()) {
        auto* r = new TClickRelay(this);
        // The first of them is the one the keyboard reaches.
        r->WatchWithKeyboard(*widgets.begin());
        for (QWidget* w : widgets)
            r->Watch(w);
        ConnectGuarded(r, &TClickRelay::clicked, this, handler);
    };
    relay({immagine}, &TfrmAbout::immagineClick);
    relay({XKLabel1}, &TfrmAbout::XKLabel1Click);
    relay({XKLabel2}, &TfrmAbout::XKLabel2Click);
    relay({lab}, &TfrmAbout::XKLabel5Click);
    relay({Panel1, Image3, Label4, Label2}, &TfrmAbout::Panel1Click);
    SetUpAccess();
    ConnectGuarded(Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    ConnectGuarded(cmdUpgrades, &QPushButton::clicked, this, &TfrmAbout::cmdUpgradesClick);

    tmrCheckOnline = std::make_unique<QTimer>();
    tmrCheckOnline->setInterval(250);
    ConnectGuarded(tmrCheckOnline.get(), &QTimer::timeout, this, &TfrmAbout::tmrCheckOnlineTimer);
    tmrShine = std::make_unique<QTimer>();
    tmrShine->setInterval(300);
    ConnectGuarded(tmrShine.get(), &QTimer::timeout, this, &TfrmAbout::tmrShineTimer);
    IQShine1 = std::make_unique<TIQShine>();
    IQShine1->setControl(cmdUpgrades);
    IQShine1->setPosition(spRightTop);

    for (QWidget* button : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(cmdUpgrades)})
        button->installEventFilter(this);
    cmdUpgrades->setFocus();
    tmrCheckOnline->start();
    tmrShine->start();
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

// On a scaled screen the pictures are scaled once, smoothly, to the screen's own pixels,
// rather than blown up pixel by pixel at every paint.
void TfrmAbout::SmoothPictures() {
    const qreal ratio = devicePixelRatioF();
    if (qFuzzyCompare(ratio, 1.0))
        return;
    for (QLabel* picture : {immagine, Image2}) {
        const QPixmap original = picture->pixmap();
        if (original.isNull() || !qFuzzyCompare(original.devicePixelRatio(), 1.0))
            continue;
        QPixmap fine = original.scaled((QSizeF(original.size()) * ratio).toSize(),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        fine.setDevicePixelRatio(ratio);
        picture->setPixmap(fine);
    }
}

// Links and pictures say what they are and where they lead; after the two buttons, Tab
// goes through the links in reading order.
void TfrmAbout::SetUpAccess() {
    immagine->setAccessibleName(QStringLiteral("Pagina web del programma"));
    Image2->setAccessibleName(QStringLiteral("Logo del programma"));
    Image3->setAccessibleName(QStringLiteral("Contributo"));
    XKLabel1->setAccessibleName(QStringLiteral("Posta dell'autore: ") + XKLabel1->text());
    XKLabel2->setAccessibleName(QStringLiteral("Sito web dell'autore: ") + XKLabel2->text());
    lab->setAccessibleName(QStringLiteral("Sito web del beta tester: ") + lab->text());
    Panel1->setAccessibleName(Label4->text().simplified());
    Panel1->setAccessibleDescription(Label2->text());
    // Each caption names its value, and a review reads the value alone after it.
    NameAfterCaption(Label6, Label10);
    NameAfterCaption(Label1, Label5);
    NameAfterCaption(Label3, check);
    // The frames only draw rules: a screen reader passes over them.
    for (QFrame* rule : {Bevel1, Bevel2, Bevel3, Bevel4, Bevel5, Bevel6})
        SetAccessibleRole(rule, QAccessible::Client);
    Speech = new Announcer(this);
    setTabOrder(Button1, immagine);
    setTabOrder(immagine, XKLabel1);
    setTabOrder(XKLabel1, XKLabel2);
    setTabOrder(XKLabel2, lab);
    setTabOrder(lab, Panel1);
}

void TfrmAbout::FitUpdateArea() {
    // Our face is wider than the designer's: the status label gets the whole width of its
    // frame for the longer texts of the update check, and the hint label wraps beside the
    // button rather than running under it, staying inside the frame.
    const int frameRight = Bevel5->geometry().right() - 4;
    check->resize(frameRight - check->x(), check->height());
    const int room = cmdUpgrades->x() - 6 - Label7->x();
    if (Label7->width() > room) {
        Label7->setWordWrap(true);
        const int height = Label7->heightForWidth(room);
        const int top = std::min(Label7->y(), Bevel5->geometry().bottom() - 2 - height);
        Label7->setGeometry(Label7->x(), top, room, height);
    }
}

// One poll before the window is shown, so that it opens matching the connection state.
void TfrmAbout::FormCreate() {
    PollConnection();
}

// The links go to the shell with this window as their owner.
void TfrmAbout::OpenLink(const QString& target) {
    Seam<Shell>::get().ShellExecute(this, QStringLiteral("open"), target, QString(""), QString(""),
                                    SW_SHOW);
}

void TfrmAbout::immagineClick() {
    OpenLink(ProductPageURL);
}

void TfrmAbout::XKLabel1Click() {
    OpenLink(QStringLiteral("mailto:") + XKLabel1->text());
}

void TfrmAbout::XKLabel2Click() {
    OpenLink(QStringLiteral("http://") + XKLabel2->text());
}

void TfrmAbout::XKLabel5Click() {
    OpenLink(QStringLiteral("http://") + lab->text());
}

void TfrmAbout::Panel1Click() {
    // Handed over as it stands: the shell layer makes a URL of it.
    ShellOpen(QStringLiteral("mailto:") + QString::fromUtf8(Deployment::ContributionMail) +
              QStringLiteral("?Subject=Contributo per ") + ProgramTitle +
              QStringLiteral("&body=Salve, vorrei devolverle un contributo pari a 5 euro. Come "
                             "posso fare?"));
}

void TfrmAbout::Button1Click() {
    close();
}

void TfrmAbout::tmrShineTimer() {
    tmrShine->stop();
    IQShine1->Start();
}

void TfrmAbout::tmrCheckOnlineTimer() {
    PollConnection();
}

// The status label is the poll's only while it shows a status text: the outcome of a check
// stays. The button and the hint label follow the connection state all the same.
void TfrmAbout::PollConnection() {
    const bool connected = InternetGetConnectedState();
    const QString status =
        connected ? QStringLiteral("Status: connesso.") : QStringLiteral("Status: disconnesso.");
    if (check->text().contains(QLatin1String("status:"), Qt::CaseInsensitive) &&
        check->text() != status)
        check->setText(status);
    if (cmdUpgrades->isEnabled() != connected)
        EnableUpdates(connected);
    if (Label7->isEnabled() != connected)
        Label7->setEnabled(connected);
}

void TfrmAbout::EnableUpdates(bool enabled) {
    HandingFocusOn = true;
    cmdUpgrades->setEnabled(enabled);
    HandingFocusOn = false;
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The window coming back to the front gives back the focus it had, chosen or not.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        // Only a key or a click in the active window is the user's: the dialog's own focus
        // event as it shows, and the focus a disabled "Controlla" hands on, are not.
        const bool chosen = !HandingFocusOn && isActiveWindow() &&
                            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason);
        FocusChosen = chosen ? static_cast<QWidget*>(watched) : nullptr;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::cmdUpgradesClick() {
    const QString hint = QStringLiteral("Controlla gli eventuali aggiornamenti disponibili");
    // Disabling the focused button hands the focus on; it comes back when the check is over,
    // so that Enter keeps meaning "Controlla".
    const bool hadFocus = focusWidget() == cmdUpgrades;
    EnableUpdates(false);
    Label7->setEnabled(false);
    tmrCheckOnline->stop();

    UpdateVerdict verdict; // newer clear until a reply says otherwise
    try {
        Label7->setText(QStringLiteral("Verifica..."));
        // The last messages until the request is over: the window stays still while it runs.
        Application().ProcessMessages();
        check->setText(QStringLiteral("Controllo la presenza di aggiornamenti..."));
        QByteArray reply;
        try {
            reply = http->Get(UpdateURL);
        } catch (...) {
            // What arrived before a failure, a time-out or an overlong reply is no reply: a
            // cut-off address must never be opened. The empty reply then fails to convert.
            check->setText(QStringLiteral("Aggiornamenti non cercati"));
        }
        verdict = EvaluateUpdateReply(AnsiToString(reply), VersionMajor, VersionMinor);
    } catch (...) {
        // A broken-off check leaves the button, the hint label and the poll off until the
        // window closes; the failure goes on to the error box.
        Label7->setText(hint);
        // The hint invites to a check that stays off: a screen reader says what happened.
        Label7->setAccessibleName(check->text());
        Speech->Announce(check->text() + QLatin1Char('.'));
        throw;
    }
    Label7->setText(hint);

    if (verdict.newer) {
        check->setText(QStringLiteral("E' disponibile la versione %1.%2")
                           .arg(verdict.major)
                           .arg(verdict.minor));
        // The address comes from an unauthenticated plain-HTTP reply that anyone on the way
        // can forge; handed to the shell, a local file or program would be opened or run.
        // Only a web address goes there.
        const QString target = DownloadAddressToOpen(verdict.address);
        if (IsOpenableDownloadAddress(target))
            ShellOpen(target);
    } else {
        check->setText(QStringLiteral("Non ci sono aggiornamenti."));
    }
    Speech->Announce(check->text().endsWith(QLatin1Char('.')) ? check->text()
                                                              : check->text() + QLatin1Char('.'));
    EnableUpdates(true);
    Label7->setEnabled(true);
    if (hadFocus)
        for (QWidget* button : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(cmdUpgrades)})
            button->installEventFilter(this);
    cmdUpgrades->setFocus();
    tmrCheckOnline->start();
}

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
    // Esc presses the cancel button, as Enter presses the default one.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Guarded([this] {
            if (Button1->isEnabled())
                Button1->click();
        });
        event->accept();
        return;
    }
    // Enter presses the button the user put the focus on. Anywhere else it is "Controlla",
    // also on "&Chiudi" when a disabled "Controlla" handed it the focus: then Enter does
    // nothing rather than close the window.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        Guarded([this] {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            if (focused && focused == FocusChosen && focused->isEnabled())
                focused->click();
            else if (cmdUpgrades->isEnabled())
                cmdUpgrades->click();
        });
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
