// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Screen.h"
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

QImage LoadBitmapResource(const QString& name) {
    QImage image(QStringLiteral(":/sparks/") + name + QStringLiteral(".bmp"));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

QImage OrOnto(QImage under, const QPoint& topLeft, const QImage& picture) {
    under = under.convertToFormat(QImage::Format_RGB32);
    QImage over = picture.convertToFormat(QImage::Format_RGB32);
    QPoint at = topLeft;
    // On a scaled screen the pixels under the picture are finer than its own: the picture is
    // scaled up smoothly to them, so that it covers its place without gaps or blocks.
    const qreal scale = under.devicePixelRatio() / picture.devicePixelRatio();
    if (!qFuzzyCompare(scale, 1.0)) {
        over = over.scaled((QSizeF(over.size()) * scale).toSize(), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
        at = (QPointF(topLeft) * under.devicePixelRatio()).toPoint();
    }
    const QRect area = QRect(at, over.size()) & under.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(under.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(over.constScanLine(y - at.y()));
        for (int x = area.left(); x <= area.right(); ++x)
            dst[x] = (dst[x] | src[x - at.x()]) | 0xff000000u;
    }
    return under;
}

QRect PictureRect(const QPoint& topLeft, const QImage& picture) {
    return QRect(topLeft, picture.deviceIndependentSize().toSize());
}

namespace {

// A small surface exactly over the drawn rectangle, showing what was drawn there. Clicks and
// keys go to the window beneath, and it never takes the focus. Where the platform lets the
// program place its windows it is a window of its own; elsewhere (Wayland) it is a child of
// the window it is drawn over, the one place such a platform shows it where it belongs.
class Overlay : public QWidget {
public:
    explicit Overlay(QWidget* window)
        : QWidget(window, window
                              ? Qt::Widget
                              : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                    Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                                    Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A compositing window manager (mutter) draws a shadow around an opaque window of
        // this kind, not around one with an alpha channel. Every pixel painted is opaque.
        if (!window)
            setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QImage picture;
    QPoint offset; // of the picture's top-left corner from this surface's

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(offset, picture);
    }
};

bool CanPlaceWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The program's own window under the middle of rect (in global coordinates): the modal one
// first, then the active one, then any other.
QWidget* WindowUnder(const QRect& rect) {
    QList<QWidget*> order;
    order << QApplication::activeModalWidget() << QApplication::activeWindow();
    order << QApplication::topLevelWidgets();
    for (QWidget* w : order)
        if (w && w->isVisible() && !dynamic_cast<Overlay*>(w) && w->windowType() != Qt::Desktop &&
            w->geometry().contains(rect.center()))
            return w;
    return nullptr;
}

class DesktopScreen : public Screen {
public:
    ~DesktopScreen() override {
        if (QCoreApplication::instance())
            delete overlay_.data();
    }

    // The pixels come from the program's own window as it paints itself, not from the screen:
    // Wayland gives no client the screen's pixels, and Xwayland gives black ones. What lies
    // outside that window is left black and never shown.
    QImage Grab(const QRect& rect) override {
        QWidget* window = WindowUnder(rect);
        QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
        // Kept at the screen's own resolution: on a scaled screen a copy at the size of rect
        // would put back a coarser picture than the one it took.
        const qreal ratio =
            window ? window->devicePixelRatioF() : (screen ? screen->devicePixelRatio() : 1.0);
        QImage out((QSizeF(rect.size()) * ratio).toSize(), QImage::Format_RGB32);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::black);
        QRect area;
        if (window) {
            area = rect & window->geometry();
            // A surface of its own drawn inside the window would be taken for its pixels.
            const bool hide =
                overlay_ && overlay_->parentWidget() == window && overlay_->isVisible();
            if (hide)
                overlay_->hide();
            const QPixmap part =
                window->grab(QRect(window->mapFromGlobal(area.topLeft()), area.size()));
            if (hide)
                overlay_->show();
            if (part.isNull()) {
                area = QRect();
            } else {
                QImage pixels = part.toImage().convertToFormat(QImage::Format_RGB32);
                pixels.setDevicePixelRatio(ratio);
                QPainter p(&out);
                p.drawImage(area.topLeft() - rect.topLeft(), pixels);
            }
        }
        grabbedRect_ = rect;
        grabbed_ = out;
        grabWindow_ = area.isEmpty() ? nullptr : window;
        grabArea_ = area;
        return out;
    }

    void Put(const QPoint& topLeft, const QImage& picture) override {
        const QRect rect = PictureRect(topLeft, picture);
        const QImage copy = picture.convertToFormat(QImage::Format_RGB32);
        if (rect == grabbedRect_ && copy == grabbed_) {
            // The window's own pixels are back: the window beneath shows them live. Hiding
            // waits for the end of this turn, so a frame drawn right after shows no flicker.
            content_ = copy;
            contentRect_ = rect;
            hidePending_ = true;
            if (overlay_)
                QTimer::singleShot(0, overlay_.data(), [this] {
                    if (hidePending_ && overlay_)
                        overlay_->hide();
                });
            return;
        }
        content_ = copy;
        contentRect_ = rect;
        Show();
    }

    void Or(const QPoint& topLeft, const QImage& picture) override {
        const QRect rect = PictureRect(topLeft, picture);
        if (rect != contentRect_) {
            content_ = rect == grabbedRect_ ? grabbed_ : Grab(rect);
            contentRect_ = rect;
        }
        // Away from the program's windows there is nothing known to draw on: better no spark
        // than one on a black box.
        if (!grabWindow_)
            return;
        content_ = OrOnto(content_, QPoint(0, 0), picture);
        Show();
    }

    void Forget(const QRect& rect) override {
        if (overlay_ && rect.intersects(contentRect_)) {
            hidePending_ = false;
            overlay_->hide();
        }
    }

    QImage LoadBitmap(const QString& name) override { return LoadBitmapResource(name); }

private:
    void Show() {
        hidePending_ = false;
        // Only the part over the window whose pixels were taken is shown.
        const QRect area = contentRect_ & grabArea_;
        if (area.isEmpty() || !grabWindow_)
            return;
        QWidget* parent = CanPlaceWindows() ? nullptr : grabWindow_.data();
        if (overlay_ && overlay_->parentWidget() != parent)
            delete overlay_.data();
        if (!overlay_) {
            overlay_ = new Overlay(parent); // deleted with its window, the screen layer or
                                            // when the program quits
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, overlay_.data(),
                             &QObject::deleteLater);
        }
        overlay_->picture = content_;
        overlay_->offset = contentRect_.topLeft() - area.topLeft();
        overlay_->setGeometry(parent ? QRect(parent->mapFromGlobal(area.topLeft()), area.size())
                                     : area);
        overlay_->show();
        overlay_->raise();
        overlay_->update();
    }

    QPointer<Overlay> overlay_;
    QPointer<QWidget> grabWindow_; // the window the last grab took its pixels from
    QImage grabbed_, content_;
    QRect grabbedRect_, contentRect_, grabArea_;
    bool hidePending_ = false;
};

} // namespace

template <> std::unique_ptr<Screen> Seam<Screen>::makeDefault() {
    return std::make_unique<DesktopScreen>();
}
