// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Screen.h"
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QColor Fill(10, 100, 200);

// A plain window under the drawing, counting the clicks that reach it.
class Backdrop : public QWidget {
public:
    Backdrop() {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Fill);
        setPalette(p);
        edit = new QLineEdit(this);
        edit->setGeometry(0, 120, 200, 30);
    }
    int presses = 0;
    QPoint lastPress;
    QLineEdit* edit;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        lastPress = e->position().toPoint();
    }
};

// The screen's pixels, read without the layer under test.
QImage RootPixels(const QRect& r) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage Ored(const QImage& a, const QImage& b) {
    return OrOnto(a, QPoint(0, 0), b);
}

QWidget* Overlay(const QWidget* except) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->testAttribute(Qt::WA_ShowWithoutActivating))
            return w;
    return nullptr;
}

bool Xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

} // namespace

class TestScreenX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void grabOrAndPutBack();
    void inputPassesThrough();

private:
    Backdrop backdrop;
    const QRect rect{150, 150, 20, 28};
};

void TestScreenX11::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QFAIL("needs an X server: the suite runs under xvfb-run with QT_QPA_PLATFORM=xcb");
    backdrop.setGeometry(100, 100, 200, 150);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    backdrop.activateWindow();
    backdrop.edit->setFocus();
    QTRY_COMPARE(RootPixels(rect).pixelColor(5, 5), Fill);
}

void TestScreenX11::grabOrAndPutBack() {
    Screen& screen = Seam<Screen>::get();
    const QImage background = screen.Grab(rect);
    QCOMPARE(background.deviceIndependentSize().toSize(), rect.size());
    // Every pixel of the screen's own, also on a scaled screen.
    QCOMPARE(background.devicePixelRatio(), QGuiApplication::primaryScreen()->devicePixelRatio());
    QCOMPARE(background, RootPixels(rect));
    QCOMPARE(background.pixelColor(0, 0), Fill);

    // Partly off the screen: the size holds, the missing part is black.
    const QImage corner = screen.Grab(QRect(-5, -5, 20, 28));
    QCOMPARE(corner.deviceIndependentSize().toSize(), QSize(20, 28));
    QCOMPARE(corner.pixelColor(0, 0), QColor(Qt::black));

    const QImage frame = screen.LoadBitmap(QStringLiteral("SPARK_3"));
    QVERIFY(!frame.isNull());
    screen.Grab(rect);
    screen.Or(rect.topLeft(), frame);
    QTRY_COMPARE(RootPixels(rect), Ored(background, frame));
    // The spark's white middle is white on every screen pixel under it: no gaps between the
    // frame's pixels however the screen is scaled.
    const QImage shown = RootPixels(rect);
    const qreal ratio = shown.devicePixelRatio();
    const auto whiteAround = [&frame](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (frame.pixelColor(x + dx, y + dy) != QColor(Qt::white))
                    return false;
        return true;
    };
    int inner = 0;
    for (int y = 1; y < rect.height() - 1; ++y)
        for (int x = 1; x < rect.width() - 1; ++x) {
            if (!whiteAround(x, y))
                continue;
            ++inner;
            for (int dy = 0; dy < int(ratio); ++dy)
                for (int dx = 0; dx < int(ratio); ++dx)
                    QCOMPARE(shown.pixelColor(int(x * ratio) + dx, int(y * ratio) + dy),
                             QColor(Qt::white));
        }
    QVERIFY(inner > 0);
    QWidget* overlay = Overlay(&backdrop);
    QVERIFY(overlay);
    QCOMPARE(overlay->geometry(), rect);
    QVERIFY(overlay->windowFlags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(overlay->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(!overlay->isActiveWindow());

    // The next frame replaces the previous one: put back, then OR'ed again.
    const QImage next = screen.LoadBitmap(QStringLiteral("SPARK_8"));
    screen.Put(rect.topLeft(), background);
    screen.Or(rect.topLeft(), next);
    QTRY_COMPARE(RootPixels(rect), Ored(background, next));

    // Putting the saved picture back alone ends the drawing: the window beneath shows again.
    screen.Put(rect.topLeft(), background);
    QTRY_VERIFY(!overlay->isVisible());
    QTRY_COMPARE(RootPixels(rect), background);
}

void TestScreenX11::inputPassesThrough() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is not installed (tools/deps.sh installs it)");
    Screen& screen = Seam<Screen>::get();
    const QImage background = screen.Grab(rect);
    const QImage frame = screen.LoadBitmap(QStringLiteral("SPARK_3"));
    screen.Or(rect.topLeft(), frame);
    QTRY_COMPARE(RootPixels(rect), Ored(background, frame));

    // The spark's centre is white: the click lands on the window beneath all the same.
    const QPoint centre = rect.topLeft() + QPoint(10, 14);
    // xdotool counts the X server's own pixels.
    const QPoint onServer =
        (QPointF(centre) * QGuiApplication::primaryScreen()->devicePixelRatio()).toPoint();
    QVERIFY(Xdotool({QStringLiteral("mousemove"), QString::number(onServer.x()),
                     QString::number(onServer.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE(backdrop.presses, 1);
    QCOMPARE(backdrop.lastPress, centre - backdrop.geometry().topLeft());

    // Typing still reaches the focused edit box.
    QVERIFY(Xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    QTRY_COMPARE(backdrop.edit->text(), QStringLiteral("ab"));
    screen.Put(rect.topLeft(), background);
}

QTEST_MAIN(TestScreenX11)
#include "tst_screen_x11.moc"
