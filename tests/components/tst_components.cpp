// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "FakeScreen.h"
#include "IQShine.h"
#include "Screen.h"
#include "uXKLabel.h"
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The three colours sit far apart on every channel, so CountNear's tolerance of under 40 per
// channel never counts a pixel of one as another; Green against Blue, for example, differs by 128
// in green and 255 in blue.
const QColor Green(0, 128, 0);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

// Pixels of img whose colour is within a small distance of c (anti-aliasing aside).
int CountNear(const QImage& img, const QColor& c) {
    // Counts a pixel only when each of its channels is within 39 of c's. An anti-aliased edge
    // pixel such as (60, 60, 255) is not counted as Blue, because its red is 60 away from Blue's
    // 0.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                std::abs(p.blue() - c.blue()) < 40)
                ++n;
        }
    return n;
}

QImage Render(QWidget& w) {
    // The white fill lies outside the tolerance of all three test colours, so whatever the widget
    // leaves unpainted never counts as Red, Green or Blue.
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    w.render(&img);
    return img;
}

void SendEnter(QWidget* w) {
    // sendEvent delivers the event synchronously, so the label has handled the enter before this
    // returns and the tests can check its state at once. The point (2, 2) lies inside any label
    // placed here.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

void SendLeave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A hover label as the window description makes it: red font colour (never to be seen),
// green over, blue normal.
std::unique_ptr<TXKLabel> DescribedLabel(QWidget* parent, bool bold, bool underline) {
    // The palette's WindowText is set to Red, yet the label must paint only with its over and
    // normal colours. Any red pixel in a render therefore shows that the palette colour leaked
    // through. The 160 x 40 geometry fits inside the 200 x 80 test window.
    auto label = std::make_unique<TXKLabel>(parent);
    QFont f = label->font();
    f.setPixelSize(24);
    f.setBold(bold);
    f.setUnderline(underline);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Red);
    label->setPalette(p);
    label->setOverColor(Green);
    label->setNormalColor(Blue);
    label->setText(QStringLiteral("HHHH www"));
    label->setGeometry(10, 10, 160, 40);
    return label;
}

// Loaded from the Qt resource file; a missing frame gives a null image, which frameFiles rejects.
QImage Frame(int n) {
    return QImage(QStringLiteral(":/sparks/SPARK_%1.bmp").arg(n));
}

// The fake screen's rectangle expected after frame n is OR'ed onto the saved background.
QImage Ored(const QImage& background, const QImage& frame) {
    // ORs each channel bitwise, as the screen does. Over a background pixel (10, 100, 200), a
    // white frame pixel gives white and a black one leaves the pixel unchanged. The frame is read
    // at the same coordinates as the background, so it must be at least as large.
    QImage out = background.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb a = out.pixel(x, y);
            const QRgb b = frame.pixel(x, y);
            out.setPixel(x, y, qRgb(qRed(a) | qRed(b), qGreen(a) | qGreen(b), qBlue(a) | qBlue(b)));
        }
    return out;
}

int WhitePixels(const QImage& frame) {
    // Counts exact white only. frameFiles checks that every frame pixel is pure black or pure
    // white, so this is the spark's whole size.
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            n += frame.pixel(x, y) == qRgb(255, 255, 255);
    return n;
}

} // namespace

class TestComponents : public QObject {
    Q_OBJECT
private slots:
    // Hover label
    void hoverSwitchesColourAndUnderlineAtOnce_data();
    void hoverSwitchesColourAndUnderlineAtOnce();
    void descriptionColourNeverShows();
    void overColorShowsOnlyAtNextPaint();
    void runtimeLabelDrawsBlack();

    // Sparkle frames
    void frameFiles_data();
    void frameFiles();
    void sparkGrowsThenFades();

    // Sparkle effect
    void timeline();
    void laterStartPlaysAgain();
    void startWhilePlayingChangesNothing();
    void startWithoutControlDoesNothing();
    void corners_data();
    void corners();
    void ticksStayAtSavedPlace_data();
    void ticksStayAtSavedPlace();
    void destroyedWhilePlayingLeavesScreen();
};

// All four combinations, so both boldness and an underline set in the description are checked
// against hover.
void TestComponents::hoverSwitchesColourAndUnderlineAtOnce_data() {
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underlinedInDescription");
    QTest::newRow("regular") << false << false;
    QTest::newRow("bold") << true << false;
    QTest::newRow("underlined in description") << false << true;
    QTest::newRow("bold underlined") << true << true;
}

// Bold keeps its setting through hover and leave. The underline follows only the hover state: it
// is off before any hover even when the description asked for it.
void TestComponents::hoverSwitchesColourAndUnderlineAtOnce() {
    QFETCH(bool, bold);
    QFETCH(bool, underlinedInDescription);
    QWidget window;
    window.resize(200, 80);
    auto label = DescribedLabel(&window, bold, underlinedInDescription);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lets the initial paint finish before the state is compared.
    QCoreApplication::processEvents();

    QVERIFY(!label->MouseOver());
    QCOMPARE(label->FontColor(), Blue);
    QCOMPARE(label->font().underline(), false);
    QCOMPARE(label->font().bold(), bold);

    // No event processing in between: the paint happens before the notification returns.
    SendEnter(label.get());
    QVERIFY(label->MouseOver());
    QCOMPARE(label->FontColor(), Green);
    QCOMPARE(label->font().underline(), true);
    QCOMPARE(label->font().bold(), bold);

    SendLeave(label.get());
    QVERIFY(!label->MouseOver());
    QCOMPARE(label->FontColor(), Blue);
    QCOMPARE(label->font().underline(), false);
    QCOMPARE(label->font().bold(), bold);

    // The real pointer does the same.
    QTest::mouseMove(label.get(), QPoint(5, 5));
    // Real pointer moves go through the event loop, so the check retries until the label notices
    // the enter.
    QTRY_VERIFY(label->MouseOver());
    QCOMPARE(label->FontColor(), Green);
    // (195, 75) is inside the window but outside the label's area of (10, 10) to (170, 50).
    QTest::mouseMove(&window, QPoint(195, 75));
    QTRY_VERIFY(!label->MouseOver());
    QCOMPARE(label->FontColor(), Blue);
}

// The label has no parent and is rendered off-screen, so each render is exactly what the label
// paints in that state.
void TestComponents::descriptionColourNeverShows() {
    auto label = DescribedLabel(nullptr, true, true);
    QImage normal = Render(*label);
    QCOMPARE(CountNear(normal, Red), 0);
    QCOMPARE(CountNear(normal, Green), 0);
    QVERIFY(CountNear(normal, Blue) > 20);

    SendEnter(label.get());
    QImage hover = Render(*label);
    QCOMPARE(CountNear(hover, Red), 0);
    QCOMPARE(CountNear(hover, Blue), 0);
    // The underline adds a row of green under the text.
    QVERIFY(CountNear(hover, Green) > CountNear(normal, Blue));

    SendLeave(label.get());
    // After leaving, the picture must match the first render pixel for pixel.
    QCOMPARE(Render(*label), normal);
}

// FontColor reflects the colour used at the last paint, not the colour that is configured.
void TestComponents::overColorShowsOnlyAtNextPaint() {
    QWidget window;
    window.resize(200, 80);
    auto label = DescribedLabel(&window, false, false);
    window.show();
    // Activation repaints the whole window; let it happen first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    SendEnter(label.get());
    QCoreApplication::processEvents();
    QCOMPARE(label->FontColor(), Green);

    label->setOverColor(Red);
    QCOMPARE(label->OverColor(), Red);
    QCoreApplication::processEvents();
    QCOMPARE(label->FontColor(), Green); // nothing repainted yet

    // repaint paints synchronously, so FontColor has already changed when it returns.
    label->repaint();
    QCOMPARE(label->FontColor(), Red);
    QVERIFY(CountNear(Render(*label), Red) > 20);
}

// A label with no colours set draws black in both states; hover still adds the underline, which
// adds black pixels.
void TestComponents::runtimeLabelDrawsBlack() {
    TXKLabel label;
    QCOMPARE(label.OverColor(), QColor(Qt::black));
    QCOMPARE(label.NormalColor(), QColor(Qt::black));
    QFont f = label.font();
    f.setPixelSize(24);
    label.setFont(f);
    label.setText(QStringLiteral("HHHH"));
    label.resize(120, 40);

    const QImage normal = Render(label);
    QVERIFY(CountNear(normal, Qt::black) > 20);
    QCOMPARE(label.font().underline(), false);
    SendEnter(&label);
    const QImage hover = Render(label);
    QCOMPARE(label.FontColor(), QColor(Qt::black));
    QCOMPARE(label.font().underline(), true);
    QVERIFY(CountNear(hover, Qt::black) > CountNear(normal, Qt::black));
}

// Frame 6 is 8 bits per pixel and 1624 + 14 = 1638 bytes long. Every other frame is 4 bits per
// pixel and 440 + 14 = 454 bytes long.
void TestComponents::frameFiles_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("fileSize");
    for (int n = 1; n <= 8; ++n)
        QTest::addRow("SPARK_%d", n) << n << (n == 6 ? 8 : 4) << (n == 6 ? 1624 : 440) + 14;
}

void TestComponents::frameFiles() {
    QFETCH(int, n);
    QFETCH(int, bitsPerPixel);
    QFETCH(int, fileSize);
    QFile file(QStringLiteral(":/sparks/SPARK_%1.bmp").arg(n));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), fileSize);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // Reads a little-endian 16-bit field. The quint8 casts stop a negative char from
    // sign-extending into the high bits.
    const auto u16 = [&](int at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
    QCOMPARE(u16(28), bitsPerPixel);
    // A full colour table: 16 entries for 4 bits per pixel, 256 for 8.
    QCOMPARE(u16(46), 1 << bitsPerPixel); // colours in the table

    const QImage frame = Frame(n);
    QVERIFY(!frame.isNull());
    QCOMPARE(frame.size(), QSize(TIQShine::SparkWidth, TIQShine::SparkHeight));
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // Alpha is masked off, so only the colour decides. Anything but pure black or pure
            // white fails, and the message names the pixel.
            const QRgb p = frame.pixel(x, y) & 0xffffff;
            if (p != 0 && p != 0xffffff)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(p, 6, 16)));
        }
    // The screen layer loads it by name.
    QCOMPARE(LoadBitmapResource(QStringLiteral("SPARK_%1").arg(n)),
             frame.convertToFormat(QImage::Format_RGB32));
}

// white[0..7] holds the white counts of frames 1 to 8. The count must strictly rise from frame 1
// to frame 3 and strictly fall from frame 3 to frame 8.
void TestComponents::sparkGrowsThenFades() {
    QList<int> white;
    for (int n = 1; n <= 8; ++n)
        white << WhitePixels(Frame(n));
    QVERIFY2(white[0] > 0 && white[7] > 0, "every frame shows a spark");
    for (int n = 1; n < 3; ++n)
        QVERIFY2(white[n - 1] < white[n], qPrintable(QStringLiteral("grows to 3: %1").arg(n)));
    for (int n = 3; n < 8; ++n)
        QVERIFY2(white[n - 1] > white[n], qPrintable(QStringLiteral("fades to 8: %1").arg(n)));
}

// A button at a known place on the fake screen: client area at (100, 200), 65 x 25.
struct ShineFixture {
    // Members are destroyed in reverse order, so shine goes first, then button, then screen. The
    // fake screen therefore outlives everything the effect does on destruction.
    ScopedSeam<Screen, FakeScreen> screen;
    std::unique_ptr<QPushButton> button = std::make_unique<QPushButton>();
    TIQShine shine;
    QImage original;
    ShineFixture() {
        button->setGeometry(100, 200, 65, 25);
        shine.setControl(button.get());
        shine.setPosition(spRightTop);
        // Taken after setup and before any Start, as the picture every test compares against.
        original = screen->image;
    }
    QImage At(const QRect& r) const { return screen->image.copy(r); }
    QImage OutsideOf(const QRect& r) const {
        QImage img = screen->image;
        QPainter(&img).fillRect(r, Qt::black);
        return img;
    }
};

void TestComponents::timeline() {
    ShineFixture f;
    QVERIFY(!f.shine.Active());
    f.shine.Start();
    QVERIFY(f.shine.Active());
    // One frame tick every 200 ms.
    QCOMPARE(f.shine.Timer().interval(), 200);
    // Columns x+W-10 .. x+W+9, rows y-14 .. y+13.
    const QRect rect(QPoint(155, 186), QPoint(174, 213));
    QCOMPARE(f.screen->grabs, QList<QRect>{rect});
    const QImage background = f.original.copy(rect);
    QImage outside = f.original;
    QPainter(&outside).fillRect(rect, Qt::black);

    // On each of the eight ticks, frame n is ORed onto the background saved at Start, and nothing
    // outside the rectangle changes.
    for (int n = 1; n <= 8; ++n) {
        f.shine.FrameTick();
        QVERIFY2(f.shine.Active(), qPrintable(QStringLiteral("tick %1").arg(n)));
        QCOMPARE(f.At(rect), Ored(background, Frame(n)));
        QCOMPARE(f.OutsideOf(rect), outside);
    }
    // The ninth tick puts the saved picture back and stops. Over the whole run, the eight frames
    // were loaded once each and the screen was grabbed only once.
    f.shine.FrameTick();
    QVERIFY(!f.shine.Active());
    QCOMPARE(f.screen->image, f.original);
    QCOMPARE(f.screen->loaded.size(), 8);
    QCOMPARE(f.screen->loaded.first(), QStringLiteral("SPARK_1"));
    QCOMPARE(f.screen->loaded.last(), QStringLiteral("SPARK_8"));
    QCOMPARE(f.screen->grabs.size(), 1);
}

// After a full run, activating again grabs afresh (two grabs in all) and starts over from SPARK_1.
void TestComponents::laterStartPlaysAgain() {
    ShineFixture f;
    f.shine.Start();
    for (int n = 1; n <= 9; ++n)
        f.shine.FrameTick();
    f.screen->loaded.clear();
    f.shine.setActive(true); // as Start
    QVERIFY(f.shine.Active());
    QCOMPARE(f.screen->grabs.size(), 2);
    f.shine.FrameTick();
    QCOMPARE(f.screen->loaded, QStringList{QStringLiteral("SPARK_1")});
}

// Two ticks have shown frames 1 and 2. A second Start while playing takes no new grab and ignores
// the moved button, so the next tick shows frame 3.
void TestComponents::startWhilePlayingChangesNothing() {
    ShineFixture f;
    f.shine.Start();
    f.shine.FrameTick();
    f.shine.FrameTick();
    f.button->move(300, 300);
    f.shine.Start();
    QCOMPARE(f.screen->grabs.size(), 1);
    f.shine.FrameTick();
    QCOMPARE(f.screen->loaded.last(), QStringLiteral("SPARK_3"));
}

// With no control set, neither Start nor setActive activates the effect, and the screen is never
// touched.
void TestComponents::startWithoutControlDoesNothing() {
    ScopedSeam<Screen, FakeScreen> screen;
    TIQShine shine;
    shine.setPosition(spRightTop);
    shine.Start();
    QVERIFY(!shine.Active());
    shine.setActive(true);
    QVERIFY(!shine.Active());
    QVERIFY(screen->grabs.isEmpty());
    QCOMPARE(screen->puts + screen->ors, 0);
}

// The corners of the 65 x 25 area: right is 100 + 65 = 165 and bottom is 200 + 25 = 225.
void TestComponents::corners_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QPoint>("spot");
    // Client area at (100, 200), 65 x 25.
    QTest::newRow("spLeftTop") << int(spLeftTop) << QPoint(100, 200);
    QTest::newRow("spLeftBottom") << int(spLeftBottom) << QPoint(100, 225);
    QTest::newRow("spRightTop") << int(spRightTop) << QPoint(165, 200);
    QTest::newRow("spRightBottom") << int(spRightBottom) << QPoint(165, 225);
}

void TestComponents::corners() {
    QFETCH(int, position);
    QFETCH(QPoint, spot);
    ShineFixture f;
    f.shine.setPosition(TShinePos(position));
    f.shine.Start();
    // The grabbed rectangle is 20 x 28, centred on the spot: spot minus (10, 14).
    QCOMPARE(f.screen->grabs, QList<QRect>{QRect(spot - QPoint(10, 14), QSize(20, 28))});
}

void TestComponents::ticksStayAtSavedPlace_data() {
    QTest::addColumn<bool>("destroyControl");
    QTest::newRow("control destroyed") << true;
    QTest::newRow("control moved") << false;
}

// After one tick the control is destroyed or moved away. The remaining frames and the final
// put-back still use the rectangle saved at Start.
void TestComponents::ticksStayAtSavedPlace() {
    QFETCH(bool, destroyControl);
    ShineFixture f;
    const QRect rect(155, 186, 20, 28);
    const QImage background = f.original.copy(rect);
    f.shine.Start();
    f.shine.FrameTick();
    if (destroyControl) {
        f.button.reset();
        // The effect drops its control pointer when the button is destroyed.
        QCOMPARE(f.shine.Control(), nullptr);
    } else {
        f.button->move(10, 10);
    }
    for (int n = 2; n <= 8; ++n) {
        f.shine.FrameTick();
        QCOMPARE(f.At(rect), Ored(background, Frame(n)));
    }
    f.shine.FrameTick();
    QCOMPARE(f.screen->image, f.original);
    QVERIFY(!f.shine.Active());
}

// Destroying the effect mid-run does not restore the screen. Frame 2 stays drawn, and the fake
// screen records the rectangle as forgotten.
void TestComponents::destroyedWhilePlayingLeavesScreen() {
    ScopedSeam<Screen, FakeScreen> screen;
    QPushButton button;
    button.setGeometry(100, 200, 65, 25);
    const QImage original = screen->image;
    const QRect rect(155, 186, 20, 28);
    {
        TIQShine shine;
        shine.setControl(&button);
        shine.setPosition(spRightTop);
        shine.Start();
        shine.FrameTick();
        shine.FrameTick();
    }
    // Not put back: frame 2 stays, and the place is left to the windows beneath.
    QCOMPARE(screen->image.copy(rect), Ored(original.copy(rect), Frame(2)));
    QCOMPARE(screen->forgotten, QList<QRect>{rect});
}

QTEST_MAIN(TestComponents)
#include "tst_components.moc"
