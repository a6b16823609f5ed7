// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "TextFit.h"
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>
#include <algorithm>

namespace {

struct Fit {
    QString shown;
    bool cut = false;
};

QString OneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

// The rectangle QLabel draws its text in: inside the frame and margin, and, when framed, indented
// by half an "x" on the sides it is aligned to (a centred text is not indented).
QRect TextRect(const QLabel* label) {
    const int m = label->margin();
    QRect r = label->contentsRect().adjusted(m, m, -m, -m);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - m;
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(
            label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, label->alignment());
        if (align & Qt::AlignLeft)
            r.setLeft(r.left() + indent);
        if (align & Qt::AlignRight)
            r.setRight(r.right() - indent);
        if (align & Qt::AlignTop)
            r.setTop(r.top() + indent);
        if (align & Qt::AlignBottom)
            r.setBottom(r.bottom() - indent);
    }
    return r;
}

bool HasBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The flags QLabel draws a plain text with.
int DrawFlags(const QLabel* label, const QString& text) {
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    int flags = int(QStyle::visualAlignment(direction, label->alignment()));
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    flags |= direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft;
    return flags;
}

// Whether the label, drawing the plain text itself, keeps every drawn pixel of it: the text's
// lines may reach past the room by the blank above and below the letters, which the label
// clips without cutting anything. Where the lines' boxes fit, nothing can be cut; where they
// overflow by a whole line, something is; in between the text is drawn as the label draws it,
// at the screen's scale, and its pixels are looked for outside the clip.
bool DrawnWhole(const QLabel* label, const QString& text) {
    const QRect room = TextRect(label);
    const int flags = DrawFlags(label, text);
    const QFontMetrics fm = label->fontMetrics();
    const QRect bounds = fm.boundingRect(room, flags, text);
    if (room.contains(bounds))
        return true;
    if (bounds.width() > room.width() + fm.height() ||
        bounds.height() >= room.height() + fm.height())
        return false;
    const qreal ratio = label->devicePixelRatioF();
    // Room around the text for what sticks out, a whole number of pixels at any scale.
    const int pad = 2 * fm.height();
    const QSize logical = label->size() + QSize(2 * pad, 2 * pad);
    QImage image(QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.translate(pad, pad);
        painter.drawText(room, flags | Qt::TextDontClip, text);
    }
    // The pixels wholly inside the room: at a fractional scale the one across its edge is shared
    // with the frame.
    const int left = qCeil((room.x() + pad) * ratio);
    const int top = qCeil((room.y() + pad) * ratio);
    const QRect clip(left, top, qFloor((room.right() + 1 + pad) * ratio) - left,
                     qFloor((room.bottom() + 1 + pad) * ratio) - top);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const bool rowInside = y >= clip.top() && y <= clip.bottom();
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0 && !(rowInside && x >= clip.left() && x <= clip.right()))
                return false;
    }
    return true;
}

Fit Compute(const QLabel* label, const QString& text) {
    const QRect room = TextRect(label);
    const QFontMetrics fm = label->fontMetrics();
    if (!label->wordWrap()) {
        const QString line = OneLine(text);
        // Measured as AdjustSize measures, so a label sized to its text never cuts it.
        const QString shown = fm.horizontalAdvance(line) <= room.width()
                                  ? line
                                  : fm.elidedText(line, Qt::ElideRight, room.width());
        return {shown, shown != text};
    }
    if (!HasBreak(text) && DrawnWhole(label, text))
        return {text, false};
    // Wrapped: the lines that fit the height, the last of them cut when more text follows.
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    qreal y = 0;
    int consumed = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        if (!lines.isEmpty() && y + line.height() > room.height())
            break;
        y += line.height();
        lines << OneLine(text.mid(line.textStart(), line.textLength()));
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed >= text.size() && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return {text, false};
    if (lines.isEmpty())
        lines << QString();
    lines.last() =
        fm.elidedText(lines.last().trimmed() + QStringLiteral(" ") + OneLine(text.mid(consumed)),
                      Qt::ElideRight, room.width());
    return {lines.join(QLatin1Char('\n')), true};
}

Fit Compute(const QLabel* label) {
    return Compute(label, label->text());
}

// A one-line label is never taller than one line of its font, whatever breaks its text holds.
void FitOneLine(QLabel* label) {
    const int m = label->margin() + label->frameWidth();
    label->setMaximumHeight(label->fontMetrics().height() + 2 * m);
}

// QFrame draws its frame only from its own paint event; this reaches it from the filter.
struct FrameAccess : QFrame {
    using QFrame::drawFrame;
};

// Paints the cut text in place of the label's own painting, and answers tooltip requests.
class TextFitFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::FontChange:
        case QEvent::ToolTip:
            break;
        default:
            return false;
        }
        // A label being destroyed still gets events from its base classes' destructors, when
        // it is a label no more.
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label)
            return false;
        switch (event->type()) {
        case QEvent::Paint: {
            const Fit fit = Compute(label);
            if (!fit.cut)
                return false;
            QPainter painter(label);
            void (QFrame::*drawFrame)(QPainter*) = &FrameAccess::drawFrame;
            (label->*drawFrame)(&painter);
            label->style()->drawItemText(&painter, TextRect(label), label->alignment(),
                                         label->palette(), label->isEnabled(), fit.shown,
                                         label->foregroundRole());
            return true;
        }
        case QEvent::FontChange:
            if (!label->wordWrap())
                FitOneLine(label);
            return false;
        case QEvent::ToolTip:
            if (!label->toolTip().isEmpty() || !Compute(label).cut)
                return false;
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), label->text(), label);
            return true;
        default:
            return false;
        }
    }
};

// Qt's tooltip label reads a text that looks like markup as rich text: it would draw a stored
// name's tags and load the pictures it names. Set to plain text while it is being built,
// before it is given its first text, it shows the characters as they are.
class PlainToolTipFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->inherits("QTipLabel"))
            if (auto* tip = qobject_cast<QLabel*>(watched))
                tip->setTextFormat(Qt::PlainText);
        return false;
    }
};

// Fitted labels carry this property; one filter serves them all, so that they gain no child
// objects that code looking among their children could take for its own.
constexpr char kFitted[] = "velotipFitText";

bool IsFitted(const QLabel* label) {
    return label->property(kFitted).toBool();
}

} // namespace

void KeepToolTipsPlain() {
    static QPointer<PlainToolTipFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new PlainToolTipFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

void FitText(QLabel* label, QSize room) {
    KeepToolTipsPlain();
    static QPointer<TextFitFilter> filter;
    if (!filter)
        filter = new TextFitFilter(QCoreApplication::instance());
    label->setTextFormat(Qt::PlainText);
    label->setMaximumSize(room);
    if (!label->wordWrap())
        FitOneLine(label);
    if (!IsFitted(label)) {
        label->setProperty(kFitted, true);
        label->installEventFilter(filter);
    }
}

QString ShownText(const QLabel* label) {
    return Compute(label).shown;
}

bool IsTextCut(const QLabel* label) {
    return Compute(label).cut;
}

void AdjustSize(QLabel* label) {
    if (label->wordWrap() || !IsFitted(label)) {
        label->adjustSize();
        return;
    }
    const QRect text = TextRect(label);
    const QSize around = label->size() - text.size();
    const QFontMetrics fm = label->fontMetrics();
    // At least what the label itself asks for, which is a little more than the advance.
    const int width = std::max(fm.horizontalAdvance(OneLine(label->text())) + around.width(),
                               label->sizeHint().width());
    label->resize(width, fm.height() + around.height());
}

bool ShowsWhole(const QLabel* label, const QString& text) {
    if (text.isEmpty())
        return true;
    // As the label draws a plain text that is not cut: aligned, and wrapped at blanks when it
    // wraps, so a word wider than the room would stick out of it.
    if (label->wordWrap())
        return !HasBreak(text) && DrawnWhole(label, text);
    return !Compute(label, text).cut && DrawnWhole(label, text);
}
