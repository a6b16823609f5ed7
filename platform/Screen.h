#pragma once
#include "Seam.h"
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// Drawing straight onto the screen, over whatever window lies there (the sparkle effect).
class Screen {
public:
    virtual ~Screen() = default;
    // A copy of the screen pixels under rect, rect's size exactly in device-independent pixels
    // (parts off the screen black); on a scaled screen it holds the finer device pixels.
    virtual QImage Grab(const QRect& rect) = 0;
    // Plain copy of picture onto the screen, its top-left corner at topLeft.
    virtual void Put(const QPoint& topLeft, const QImage& picture) = 0;
    // Bitwise OR of picture and screen, channel by channel: black leaves the screen as it is,
    // white turns it white.
    virtual void Or(const QPoint& topLeft, const QImage& picture) = 0;
    // Gives rect back to the windows beneath without putting anything there; what was drawn
    // stays only until they repaint.
    virtual void Forget(const QRect& rect) = 0;
    // A bitmap resource of the program: "SPARK_1" is :/sparks/SPARK_1.bmp. Null when missing.
    virtual QImage LoadBitmap(const QString& name) = 0;
};

template <> std::unique_ptr<Screen> Seam<Screen>::makeDefault();

QImage LoadBitmapResource(const QString& name);
// under with picture OR'ed onto it at topLeft (picture clipped to under). topLeft is in
// under's device-independent pixels; a picture coarser than under is scaled up smoothly.
QImage OrOnto(QImage under, const QPoint& topLeft, const QImage& picture);
// The place a picture covers at topLeft, in device-independent pixels.
QRect PictureRect(const QPoint& topLeft, const QImage& picture);

// Test screen: an image in memory standing for the whole screen, with a log of the calls.
class FakeScreen : public Screen {
public:
    explicit FakeScreen(int width = 640, int height = 480);
    QImage Grab(const QRect& rect) override;
    void Put(const QPoint& topLeft, const QImage& picture) override;
    void Or(const QPoint& topLeft, const QImage& picture) override;
    void Forget(const QRect& rect) override { forgotten.append(rect); }
    QImage LoadBitmap(const QString& name) override;

    QImage image; // the screen's pixels, RGB32
    QList<QRect> grabs;
    int puts = 0;
    int ors = 0;
    QStringList loaded;
    QList<QRect> forgotten;
};
