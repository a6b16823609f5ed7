// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QColor>
#include <QLabel>

// A label that behaves like a link: under the pointer its text takes OverColor and an
// underline, otherwise NormalColor without underline.
class TXKLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor OverColor READ OverColor WRITE setOverColor)
    Q_PROPERTY(QColor NormalColor READ NormalColor WRITE setNormalColor)
public:
    explicit TXKLabel(QWidget* parent = nullptr);

    // Assigning a colour does not repaint: it shows at the next paint.
    QColor OverColor() const { return FOverColor; }
    void setOverColor(const QColor& color) { FOverColor = color; }
    QColor NormalColor() const { return FNormalColor; }
    void setNormalColor(const QColor& color) { FNormalColor = color; }

    bool MouseOver() const { return FMouseOver; }
    // The text colour the font carries: the one used by the last paint.
    QColor FontColor() const { return palette().color(QPalette::WindowText); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor FOverColor{Qt::black};
    QColor FNormalColor{Qt::black};
    bool FMouseOver = false;
};
