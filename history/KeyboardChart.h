// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "HistoryFigures.h"
#include <QWidget>
#include <vector>

// The Italian keyboard drawn with each key coloured by its error percentage; a screen reader
// is told the keys with their figures through the accessible description.
class KeyboardChart : public QWidget {
public:
    explicit KeyboardChart(QWidget* parent = nullptr);
    void SetFigures(const CharTable& totals);
    const std::vector<KeyboardKey>& Keys() const { return FKeys; }
    // Where a key is drawn at the present size.
    QRectF KeyRect(const KeyboardKey& key) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<KeyboardKey> FKeys;
};
