// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Screen.h"
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// Test screen: an image in memory standing for the whole screen, with a log of the calls.
class FakeScreen : public Screen {
public:
    explicit FakeScreen(int width = 640, int height = 480)
        : image(width, height, QImage::Format_RGB32) {
        // A pattern of distinct colours, so that misplaced copies show.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb((x * 7) % 200, (y * 5) % 200, (x + y) % 128));
    }
    QImage Grab(const QRect& rect) override {
        grabs.append(rect);
        QImage out(rect.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter p(&out);
        p.drawImage(QPoint(0, 0), image, rect);
        return out;
    }
    void Put(const QPoint& topLeft, const QImage& picture) override {
        ++puts;
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(topLeft, picture);
    }
    void Or(const QPoint& topLeft, const QImage& picture) override {
        ++ors;
        image = OrOnto(image, topLeft, picture);
    }
    void Forget(const QRect& rect) override { forgotten.append(rect); }
    QImage LoadBitmap(const QString& name) override {
        loaded.append(name);
        return LoadBitmapResource(name);
    }

    QImage image; // the screen's pixels, RGB32
    QList<QRect> grabs;
    int puts = 0;
    int ors = 0;
    QStringList loaded;
    QList<QRect> forgotten;
};
