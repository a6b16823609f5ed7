// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "KeyboardChart.h"
#include <QPainter>
#include <QStringList>

namespace {

// The keyboard is 15 key widths across (the longest row and the room right of it) and five
// rows high.
constexpr double kColumns = 15;
constexpr double kRows = 5;

} // namespace

// Keys start without figures, so the keyboard can be drawn before SetFigures is called.
KeyboardChart::KeyboardChart(QWidget* parent) : QWidget(parent), FKeys(ItalianKeyboard()) {
    setAccessibleName(QStringLiteral("Tastiera colorata per percentuale di errori"));
}

// Keys are rebuilt with the totals; only keys with wrong keystrokes are listed in the description,
// a key with an empty label is named as space, and the percentage has one decimal.
void KeyboardChart::SetFigures(const CharTable& totals) {
    FKeys = ItalianKeyboard(totals);
    QStringList told;
    for (const KeyboardKey& key : FKeys)
        if (key.figures.wrong > 0)
            told << QStringLiteral("%1 %2 %").arg(
                key.label.isEmpty() ? QStringLiteral("spazio") : key.label,
                QString::number(ErrorPercent(key.figures), 'f', 1));
    setAccessibleDescription(told.isEmpty()
                                 ? QStringLiteral("Nessun errore.")
                                 : QStringLiteral("Errori: ") + told.join(QStringLiteral(", ")));
    update();
}

QRectF KeyboardChart::KeyRect(const KeyboardKey& key) const {
    // The largest key size at which both 15 columns and 5 rows fit: 900 by 200 pixels gives 40,
    // and the keyboard is centred across, left at 150, and drawn from the top.
    const double unit = std::min(width() / kColumns, height() / kRows);
    const double left = (width() - unit * kColumns) / 2;
    // Two pixels are kept free on each side of a key.
    return QRectF(left + key.x * unit + 2, key.y * unit + 2, key.width * unit - 4, unit - 4);
}

void KeyboardChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    for (const KeyboardKey& key : FKeys) {
        const QRectF r = KeyRect(key);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.setBrush(QColor::fromRgb(ErrorColour(ErrorPercent(key.figures))));
        p.drawRoundedRect(r, 4, 4);
        p.setPen(Qt::black);
        // Labels are 38% of the key's height, never under 8 pixels.
        font.setPixelSize(std::max(8, int(r.height() * 0.38)));
        p.setFont(font);
        p.drawText(r, Qt::AlignCenter, key.label);
    }
}
