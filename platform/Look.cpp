/*
 * Sets the program's appearance for the whole application: a style based on Fusion, a fixed
 * palette and a default font. It also provides helpers that place windows inside a screen's
 * available area.
 */
#include "Look.h"
#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <qdrawutil.h>

QImage ReadPng(const QString& file) {
    QImageReader reader(file, "png");
    // With detection off, only the PNG reader is tried, whatever the file's contents.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

namespace {

// Fusion, with its group-box frame drawn from the same picture read by the built-in PNG
// decoder alone. Fusion itself loads that picture letting Qt guess its format, which loads
// every image plugin, and libjpeg, at the Main window's first paint.
class LookStyle : public QProxyStyle {
public:
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
        // The picture is read once per style object; if it cannot be read, the pixmap is null and
        // all drawing is left to Fusion.
        groupBoxFrame_ = QPixmap::fromImage(ReadPng(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png")));
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Every other primitive, and the group-box frame when the picture did not load, is drawn
        // by Fusion unchanged.
        if (element != PE_FrameGroupBox || groupBoxFrame_.isNull()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Fusion's own geometry: the frame starts below the title, or just below the top of
        // an untitled box that has no check box.
        constexpr int topGap = 3;
        int top = topGap;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        // Widgets that are not group boxes are treated like titled boxes. Example: a 13-pixel font
        // height with a smaller indicator starts the frame 16 pixels down.
        if (!box || box->isCheckable() || !box->title().isEmpty())
            top += std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                            option->fontMetrics.height());
        // The 6-pixel margins keep the picture's corners unstretched, while its edges and middle
        // stretch over the rectangle.
        qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6),
                          groupBoxFrame_);
    }

private:
    QPixmap groupBoxFrame_;
};

} // namespace

void ApplyLook(QApplication& app) {
    // Font families that may be absent are mapped to the listed families, which are tried in
    // order.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Segoe UI"), QStringLiteral("Helvetica")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana")});
    // The application takes ownership of the style object.
    app.setStyle(new LookStyle);

    QPalette p;
    const QColor face(236, 233, 216); // the classic button face
    p.setColor(QPalette::Window, face);
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(245, 244, 236));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(49, 106, 197));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Disabled texts are drawn grey, and disabled input fields take the button face instead of
    // white.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(161, 161, 146));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(161, 161, 146));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(161, 161, 146));
    p.setColor(QPalette::Disabled, QPalette::Base, face);
    app.setPalette(p);

    QFont font(QStringLiteral("MS Sans Serif"));
    // A pixel size keeps text the same number of pixels whatever the screen's resolution.
    font.setPixelSize(11);
    app.setFont(font);
}

void MoveOnScreen(QWidget* window, const QPoint& topLeft) {
    // Uses the screen holding the wanted top-left corner, else the primary one; with no screen at
    // all, the window goes exactly where asked.
    QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame = window->frameGeometry();
    frame.moveTopLeft(topLeft);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Clamps the frame into the available area; the left and top edges win when the window is
        // larger. Example: with an area of 0..1919, a 400-wide frame asked at 1800 lands at 1519.
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height())));
    }
    window->move(frame.topLeft());
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Sizes the window first, so the frame that gets centred is the final one; nothing moves when
    // there is no primary screen.
    window->adjustSize();
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    MoveOnScreen(window, frame.topLeft());
}
