// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Look.h"
#include "TextFit.h"
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImageReader>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <qdrawutil.h>

QImage ReadPng(const QString& file) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

namespace {

// Fusion, with its group-box frame drawn from the same picture read by the built-in PNG
// decoder alone. Fusion itself loads that picture letting Qt guess its format, which loads
// every image plugin, and libjpeg, at the Main window's first paint.
class LookStyle : public QProxyStyle {
public:
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
        groupBoxFrame_ = QPixmap::fromImage(ReadPng(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png")));
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox || groupBoxFrame_.isNull()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Fusion's own geometry: the frame starts below the title, or just below the top of
        // an untitled box that has no check box.
        constexpr int topGap = 3;
        int top = topGap;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        if (!box || box->isCheckable() || !box->title().isEmpty())
            top += std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                            option->fontMetrics.height());
        qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6),
                          groupBoxFrame_);
    }

private:
    QPixmap groupBoxFrame_;
};

} // namespace

void ApplyLook(QApplication& app) {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Segoe UI"), QStringLiteral("Helvetica")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana")});
    app.setStyle(new LookStyle);
    KeepToolTipsPlain();

    QPalette p;
    const QColor face(236, 233, 216); // the classic button face
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(245, 244, 236));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(49, 106, 197));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(161, 161, 146));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(161, 161, 146));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(161, 161, 146));
    p.setColor(QPalette::Disabled, QPalette::Base, face);
    app.setPalette(p);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    app.setFont(font);
}

void MoveOnScreen(QWidget* window, const QPoint& topLeft) {
    QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame = window->frameGeometry();
    frame.moveTopLeft(topLeft);
    if (screen) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height())));
    }
    window->move(frame.topLeft());
}

namespace {

// The frame the window has or, before it has one, the frame another of the program's windows
// has: a window manager frames the windows of a program alike.
QRect ExpectedFrame(QWidget* window) {
    QRect frame = window->frameGeometry();
    if (frame != window->geometry())
        return frame;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        const QRect otherFrame = other->frameGeometry();
        if (other != window && other->isVisible() && otherFrame != other->geometry() &&
            otherFrame.contains(other->geometry())) {
            const QRect client = other->geometry();
            return window->geometry().adjusted(
                otherFrame.left() - client.left(), otherFrame.top() - client.top(),
                otherFrame.right() - client.right(), otherFrame.bottom() - client.bottom());
        }
    }
    return frame;
}

QPoint CentredFrame(QWidget* window, const QScreen* screen) {
    QRect frame = ExpectedFrame(window);
    frame.moveCenter(screen->availableGeometry().center());
    // Where the window's own top-left corner goes, as move() takes it.
    return frame.topLeft() + (window->frameGeometry().topLeft() - ExpectedFrame(window).topLeft());
}

// A window manager frames a window only after it is mapped, and Qt hears of the frame without
// telling the window. Until the frame shows, a window centred without it sits half a title bar
// off; so for a few seconds after showing, the window looks at its frame and is centred again
// with each size the frame takes.
class CentreWithFrame : public QObject {
public:
    explicit CentreWithFrame(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        look_.setInterval(20);
        connect(&look_, &QTimer::timeout, this, &CentreWithFrame::Look);
        if (window->isVisible()) // centred from its own show event
            look_.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && !look_.isActive()) {
            tries_ = 0;
            look_.start();
        }
        return false;
    }

private:
    void Look() {
        constexpr int kTries = 150; // three seconds: a busy window manager is slow
        const QRect frame = window_->frameGeometry();
        // A frame still being built can report any size: only one around the window counts,
        // and each new size of it, as the manager settles it. Dragging keeps the size.
        if (frame != window_->geometry() && frame.contains(window_->geometry()) &&
            frame.size() != centredWith_) {
            centredWith_ = frame.size();
            if (QScreen* screen = QGuiApplication::primaryScreen())
                MoveOnScreen(window_, CentredFrame(window_, screen));
        }
        if (++tries_ >= kTries || !window_->isVisible()) {
            look_.stop();
            window_->removeEventFilter(this);
            deleteLater();
        }
    }

    QWidget* window_;
    QTimer look_;
    int tries_ = 0;
    QSize centredWith_;
};

} // namespace

void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->adjustSize();
    MoveOnScreen(window, CentredFrame(window, screen));
    // Shown already framed, the frame was counted above.
    if (!window->isVisible() || window->frameGeometry() == window->geometry())
        new CentreWithFrame(window); // owned by the window
}

int TitleBarWidth(const QString& title) {
    // The desktop's title font, or the program's own where that is larger (Qt's own title bar
    // draws with it); bold, as most title bars draw the title.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    if (QFontInfo(QApplication::font()).pixelSize() > QFontInfo(font).pixelSize())
        font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Room for three square buttons a little taller than the text, on both sides of the
    // centred title, and the icon of the window menu among them.
    const int button = std::max(28, metrics.height() + 12);
    return metrics.horizontalAdvance(title) + 6 * button;
}

namespace {

// Qt's own title bar on Wayland also offers minimize, and xdg-shell has no request that shows a
// minimized window again: a minimized modal window would leave the windows it blocks dead, with
// nothing on screen to take the user back. So once a window that it blocks gets the focus (the
// compositor gives it at once, or the user clicks it), the modal window is mapped afresh, which
// shows it normal and active again; hiding only its QWindow leaves the dialog's exec() running.
class ModalComesBack : public QObject {
public:
    // The modal window has just asked the compositor to minimize it.
    static void Minimized(QWindow* modal) {
        static QPointer<ModalComesBack> instance;
        if (!instance)
            instance = new ModalComesBack(qApp); // owned by the application
        instance->minimized_ = modal;
    }

private:
    explicit ModalComesBack(QGuiApplication* app) : QObject(app) {
        connect(app, &QGuiApplication::focusWindowChanged, this, &ModalComesBack::Focused);
    }

    void Focused(QWindow* focus) {
        if (!minimized_ || !focus)
            return;
        const QWidget* modal = QApplication::activeModalWidget();
        // Shown again by the compositor, or no longer the window that blocks the others.
        if (focus == minimized_ || minimized_->isAncestorOf(focus) || !modal ||
            modal->windowHandle() != minimized_) {
            minimized_ = nullptr;
            return;
        }
        QTimer::singleShot(0, this, &ModalComesBack::BringBack);
    }

    void BringBack() {
        QWindow* window = minimized_;
        minimized_ = nullptr;
        if (!window || !window->isVisible())
            return;
        window->hide();
        window->setWindowStates(Qt::WindowNoState);
        window->show();
        window->requestActivate();
    }

    QPointer<QWindow> minimized_;
};

// Qt's own title bar on Wayland shows minimize and maximize whatever the window's flags say, and
// its maximize button asks the compositor for a maximized window. A fixed-size window cannot
// fill that, and weston then ends the connection: the test in progress is lost. So the window
// accepts the compositor's size for that moment and asks to be normal again at once; its own
// limits come back as soon as it is.
class StayNormal : public QObject {
public:
    explicit StayNormal(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
            Watch(window_->windowHandle());
        if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange)
            Applied(watchedWindow_->windowStates());
        return false;
    }

private:
    static constexpr Qt::WindowStates kFilling = Qt::WindowMaximized | Qt::WindowFullScreen;

    void Watch(QWindow* handle) {
        if (!handle || handle == watchedWindow_)
            return;
        watchedWindow_ = handle;
        handle->installEventFilter(this);
        // Emitted as the request goes out, before the compositor answers it.
        connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            // Reported back as normal at once: the compositor never says it is minimized.
            if ((state & Qt::WindowMinimized) && watchedWindow_ && window_->isModal())
                ModalComesBack::Minimized(watchedWindow_);
            if ((state & kFilling) && watchedWindow_ && !relaxed_)
                Relax();
        });
    }
    // The compositor's answer, as applied to the window.
    void Applied(Qt::WindowStates states) {
        if (states & kFilling) {
            QTimer::singleShot(0, watchedWindow_, [this] {
                if (watchedWindow_ && (watchedWindow_->windowStates() & kFilling))
                    watchedWindow_->setWindowStates(Qt::WindowNoState);
            });
        } else if (relaxed_ && !(states & Qt::WindowMinimized)) {
            Restore();
        }
    }
    // Until the compositor has answered, nothing may change the window's size: a dialog's
    // fixed-size layout, left in force, would shrink it back while the compositor still holds
    // it maximized, and weston ends the connection for that.
    void Relax() {
        relaxed_ = true;
        savedMin_ = window_->minimumSize();
        savedMax_ = window_->maximumSize();
        if (QLayout* layout = window_->layout()) {
            savedConstraint_ = layout->sizeConstraint();
            layout->setSizeConstraint(QLayout::SetNoConstraint);
        }
        window_->setMinimumSize(QSize(0, 0));
        window_->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        watchedWindow_->setMinimumSize(QSize(0, 0));
        watchedWindow_->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
    void Restore() {
        relaxed_ = false;
        window_->setMinimumSize(savedMin_);
        window_->setMaximumSize(savedMax_);
        if (QLayout* layout = window_->layout())
            layout->setSizeConstraint(savedConstraint_);
        watchedWindow_->setMinimumSize(savedMin_);
        watchedWindow_->setMaximumSize(savedMax_);
    }

    QWidget* window_;
    QPointer<QWindow> watchedWindow_;
    bool relaxed_ = false;
    QSize savedMin_, savedMax_;
    QLayout::SizeConstraint savedConstraint_ = QLayout::SetDefaultConstraint;
};

} // namespace

void OfferCloseOnly(QWidget* window) {
    // Without the customize hint Qt adds the minimize and maximize buttons of its own accord.
    const Qt::WindowFlags type = window->windowFlags() & Qt::WindowType_Mask;
    window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        new StayNormal(window); // owned by the window
}
