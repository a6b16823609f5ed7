// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// What a grab of a widget shows, counted.
#include <QColor>
#include <QImage>

// Pixels whose red stands well above green and blue: markup drawn in red, a red picture.
inline int reddish(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 160 && c.green() < 100 && c.blue() < 100;
        }
    return count;
}
