// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "uXKLabel.h"
#include "ErrorGuard.h"

TXKLabel::TXKLabel(QWidget* parent) : QLabel(parent) {}

void TXKLabel::paintEvent(QPaintEvent* event) {
    Guarded([&] {
        // The font is changed in place, so afterwards it reports what was drawn. Being drawn
        // right now, the label must not ask for another paint on that change.
        const bool updatesWereDisabled = testAttribute(Qt::WA_UpdatesDisabled);
        setAttribute(Qt::WA_UpdatesDisabled, true);
        QFont f = font();
        f.setUnderline(FMouseOver);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, FMouseOver ? FOverColor : FNormalColor);
        setPalette(p);
        setAttribute(Qt::WA_UpdatesDisabled, updatesWereDisabled);
    });
    QLabel::paintEvent(event);
}

void TXKLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    Guarded([&] {
        FMouseOver = true;
        repaint();
    });
}

void TXKLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    Guarded([&] {
        FMouseOver = false;
        repaint();
    });
}
