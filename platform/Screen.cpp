#include "Screen.h"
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

FakeScreen::FakeScreen(int width, int height) : image(width, height, QImage::Format_RGB32) {
    // A pattern of distinct colours, so that misplaced copies show.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 200, (y * 5) % 200, (x + y) % 128));
}

QImage FakeScreen::Grab(const QRect& rect) {
    grabs.append(rect);
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), image, rect);
    return out;
}

void FakeScreen::Put(const QPoint& topLeft, const QImage& picture) {
    ++puts;
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(topLeft, picture);
}

void FakeScreen::Or(const QPoint& topLeft, const QImage& picture) {
    ++ors;
    image = OrOnto(image, topLeft, picture);
}

QImage FakeScreen::LoadBitmap(const QString& name) {
    loaded.append(name);
    return LoadBitmapResource(name);
}

namespace {

// A small window exactly over the drawn rectangle, showing what was drawn there. Clicks and
// keys go to the window beneath, and it never takes the focus.
class Overlay : public QWidget {
public:
    Overlay()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                               Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), picture);
    }
};

class DesktopScreen : public Screen {
public:
    ~DesktopScreen() override {
        if (QCoreApplication::instance())
            delete overlay_.data();
    }

    QImage Grab(const QRect& rect) override {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Kept at the screen's own resolution: on a scaled screen a copy at the size of rect
        // would put back a coarser picture than the one it took.
        const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
        QImage out((QSizeF(rect.size()) * ratio).toSize(), QImage::Format_RGB32);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::black);
        bool readable = false;
        if (screen) {
            // Grabbing outside the screen fails as a whole, so only the visible part is asked.
            const QRect visible = rect & screen->geometry();
            if (!visible.isEmpty()) {
                const QPixmap part = screen->grabWindow(0, visible.x(), visible.y(),
                                                        visible.width(), visible.height());
                readable = !part.isNull();
                QImage pixels = part.toImage().convertToFormat(QImage::Format_RGB32);
                pixels.setDevicePixelRatio(ratio);
                QPainter p(&out);
                p.drawImage(visible.topLeft() - rect.topLeft(), pixels);
            }
        }
        grabbedRect_ = rect;
        grabbed_ = out;
        grabReadable_ = readable;
        return out;
    }

    void Put(const QPoint& topLeft, const QImage& picture) override {
        const QRect rect = PictureRect(topLeft, picture);
        const QImage copy = picture.convertToFormat(QImage::Format_RGB32);
        if (rect == grabbedRect_ && copy == grabbed_) {
            // The screen's own pixels are back: the windows beneath show them live. Hiding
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
        // Where the screen cannot be read (Wayland, say) the frame would sit on a black box:
        // better no spark at all.
        if (!grabReadable_)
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
        if (!overlay_) {
            overlay_ = new Overlay; // deleted with the screen layer or when the program quits
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, overlay_.data(),
                             &QObject::deleteLater);
        }
        overlay_->picture = content_;
        overlay_->setGeometry(contentRect_);
        overlay_->show();
        overlay_->raise();
        overlay_->update();
    }

    QPointer<Overlay> overlay_;
    QImage grabbed_, content_;
    QRect grabbedRect_, contentRect_;
    bool grabReadable_ = false;
    bool hidePending_ = false;
};

} // namespace

template <> std::unique_ptr<Screen> Seam<Screen>::makeDefault() {
    return std::make_unique<DesktopScreen>();
}
