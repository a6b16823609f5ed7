// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Look.h"
#include "TextFit.h"
#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QImageReader>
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

void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->adjustSize();
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    MoveOnScreen(window, frame.topLeft());
}

namespace {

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
            if ((state & kFilling) && watchedWindow_ && !relaxed_) {
                relaxed_ = true;
                watchedWindow_->setMinimumSize(QSize(0, 0));
                watchedWindow_->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
            }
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
            relaxed_ = false;
            watchedWindow_->setMinimumSize(window_->minimumSize());
            watchedWindow_->setMaximumSize(window_->maximumSize());
        }
    }

    QWidget* window_;
    QPointer<QWindow> watchedWindow_;
    bool relaxed_ = false;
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
