// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Seam.h"
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// Drawing over the program's windows at screen places (the sparkle effect).
class Screen {
public:
    virtual ~Screen() = default;
    // A copy of the pixels under rect as the program's own window there paints them, rect's
    // size exactly in device-independent pixels (parts outside that window black); on a
    // scaled screen it holds the finer device pixels.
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
