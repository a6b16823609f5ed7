// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Every window at the scale factor of the environment (QT_SCALE_FACTOR), on a real X server:
// no control outside its window, no text cut, pictures at the screen's own pixels. Each window
// is saved as a picture in $VELOTIP_SCREENSHOTS when that is set.
#include "Connection.h"
#include "FakeConnectionState.h"
#include "FakeHttp.h"
#include "FakeScreen.h"
#include "HttpClient.h"
#include "OfferedRecords.h"
#include "Screen.h"
#include "TestWindowFixture.h"
#include "Unit1.h"
#include "frmAboutUnit.h"
#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QtTest>

namespace {

// Removes every '&' so mnemonic markers are not measured as text: a caption "&Vai" is measured as
// "Vai".
QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// What a sighted user would miss of the window: controls outside it, texts cut.
QStringList Faults(QWidget* window) {
    // Collects one message per problem found, so a single run reports every control that is
    // outside its window or cuts its text, not just the first.
    QStringList faults;
    const QRect inside = window->rect();
    // findChildren searches recursively, so controls inside group boxes and other containers are
    // checked too.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Widgets hidden within this window are skipped, and so are widgets that are windows of
        // their own, since neither is drawn inside this window's rectangle.
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        // Unnamed widgets are reported by class name so that every message still points at
        // something.
        const QString name = w->objectName().isEmpty()
                                 ? QString::fromLatin1(w->metaObject()->className())
                                 : w->objectName();
        // mapTo adds up the offsets of every parent: a button at 10,5 inside a group box at 20,30
        // is placed at 30,35 in the window.
        const QRect placed(w->mapTo(window, QPoint(0, 0)), w->size());
        // The whole rectangle must lie inside; one pixel past an edge is a fault. The text checks
        // below still run for the same widget.
        if (!inside.contains(placed))
            faults << QStringLiteral("%1 at %2,%3 %4x%5 lies outside the window (%6x%7)")
                          .arg(name)
                          .arg(placed.x())
                          .arg(placed.y())
                          .arg(placed.width())
                          .arg(placed.height())
                          .arg(inside.width())
                          .arg(inside.height());
        // Uses the widget's own font, so any per-widget font size counts in the measurement.
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            const QRect room = label->contentsRect();
            // A wrapping label fits if the height it needs at its current width is no more than
            // its height. Any other label fits if the text, bounded in the contents rectangle with
            // the label's alignment, is no wider than that room and one line is no taller than it.
            const bool fits =
                label->wordWrap()
                    ? label->heightForWidth(label->width()) <= label->height()
                    : fm.boundingRect(room, int(label->alignment()), label->text()).width() <=
                              room.width() &&
                          fm.height() <= room.height();
            if (!fits)
                faults << QStringLiteral("%1 cuts its text \"%2\" (%3x%4)")
                              .arg(name, label->text())
                              .arg(label->width())
                              .arg(label->height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Space a button needs: the caption without '&', plus the icon and a 4 px gap when
            // there is an icon, plus the radio indicator and its spacing for a radio button or the
            // margin term for other buttons.
            int need = fm.horizontalAdvance(Plain(button->text()));
            if (!button->icon().isNull())
                need += button->iconSize().width() + 4;
            if (qobject_cast<QRadioButton*>(button))
                need += w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                        w->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            else
                need += 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) / 2;
            // A button shorter than one line of text also counts as cutting its caption.
            if (need > button->width() || fm.height() > button->height())
                faults << QStringLiteral("%1 cuts its text \"%2\" (needs %3, has %4x%5)")
                              .arg(name, button->text())
                              .arg(need)
                              .arg(button->width())
                              .arg(button->height());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // The title needs its advance plus 16 px inside the box.
            if (fm.horizontalAdvance(group->title()) + 16 > group->width())
                faults << QStringLiteral("%1 cuts its title").arg(name);
        }
    }
    return faults;
}

// Returns false when the window is not exposed within the wait. processEvents then lets pending
// layout and paint events run before anything is measured.
bool ShowActive(QWidget* window) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QCoreApplication::processEvents();
    return true;
}

void Keep(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("VELOTIP_SCREENSHOTS");
    // Saves nothing unless VELOTIP_SCREENSHOTS is set.
    if (folder.isEmpty())
        return;
    // Falls back to "1" when QT_SCALE_FACTOR is unset, so with a scale of 1.5 the main window goes
    // to <folder>/scale-1.5/main.png.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    // mkpath also creates missing parent folders.
    QDir().mkpath(folder + QStringLiteral("/scale-") + scale);
    window->grab().save(folder + QStringLiteral("/scale-") + scale + QLatin1Char('/') + name +
                        QStringLiteral(".png"));
}

// Passes the level, speed, rate and the two holders unchanged to offerWhole.
void WriteRecords(const QString& level, int speed, double rate, const QString& speedHolder,
                  const QString& rateHolder) {
    offerWhole(level, speed, rate, speedHolder, rateHolder);
}

} // namespace

// Each slot builds one window, shows it, saves its picture and fails with every fault found, one
// per line.
class TestScale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mainWindow();
    void testWindow();
    void recordsWindow();
    void aboutWindow();
};

void TestScale::initTestCase() {
    // QFAIL in initTestCase stops the whole run, so no window is checked on another platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QFAIL("needs an X server: the suite runs under xvfb-run with QT_QPA_PLATFORM=xcb");
    // Logs the requested scale beside the ratio the primary screen reports, so a failure can be
    // read against both.
    qInfo("scale %s: device pixel ratio %g", qPrintable(qEnvironmentVariable("QT_SCALE_FACTOR")),
          QGuiApplication::primaryScreen()->devicePixelRatio());
}

void TestScale::mainWindow() {
    TfrmMain main;
    QVERIFY(ShowActive(&main));
    Keep(&main, QStringLiteral("main"));
    const QStringList faults = Faults(&main);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestScale::testWindow() {
    // Eight long sentences with accented letters fill the window's text so long lines can be
    // checked for cutting.
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        lines
            << QStringLiteral("La velocità di scrittura cresce con l'esercizio, frase %1.").arg(i);
    TestWindowFixture f(5, lines);
    // A record for Easy is written before the window opens.
    WriteRecords(QStringLiteral("Easy"), 312, 12.345, QStringLiteral("Ada"), QStringLiteral("Bea"));
    f.open();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    // Drives the window into a running test: the fixture's tick is moved forward by 30000, partly
    // wrong text is typed, and TimerTimer is called directly instead of waiting for a timer.
    f.w->Button5Click();
    f.tick->advance(30000);
    QTest::keyClicks(f.w->txtWrite, QStringLiteral("La velocit x"));
    f.w->TimerTimer();
    // Lets the updates from typing and the timer reach the layout before the picture and the
    // checks.
    QCoreApplication::processEvents();
    Keep(f.w.get(), QStringLiteral("test"));
    const QStringList faults = Faults(f.w.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestScale::recordsWindow() {
    QTemporaryDir dir;
    // Records go to a store in a fresh temporary folder, so the window shows only the two rows
    // written here.
    qputenv("VELOTIP_REGISTRY", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());
    WriteRecords(QStringLiteral("Easy"), 312, 2.5, QStringLiteral("Ada"), QStringLiteral("Bea"));
    // The second row uses a four-digit speed and longer holder names, to widen the table's
    // columns.
    WriteRecords(QStringLiteral("Hard"), 1234, 100, QStringLiteral("Giovanni"),
                 QStringLiteral("Maria"));
    Ttten records;
    QVERIFY(ShowActive(&records));
    Keep(&records, QStringLiteral("records"));
    const QStringList faults = Faults(&records);
    // Unset before QVERIFY2, because a failing QVERIFY2 returns at once and would leave the
    // variable set for later tests.
    qunsetenv("VELOTIP_REGISTRY");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestScale::aboutWindow() {
    // The About window is built with fakes in place of the connection state, HTTP service and
    // screen.
    ScopedSeam<ConnectionState, FakeConnectionState> connection(true);
    ScopedSeam<HttpService, FakeHttp> http;
    ScopedSeam<Screen, FakeScreen> screen;
    TfrmAbout about;
    about.setWindowTitle(QStringLiteral("Informazioni su Velotip 0.8"));
    QVERIFY(ShowActive(&about));
    Keep(&about, QStringLiteral("about"));
    QStringList faults = Faults(&about);
    // The pictures are drawn from the screen's own pixels, not blown up at paint.
    const qreal ratio = about.devicePixelRatioF();
    // At a scale of 2 the window's ratio is 2; a pixmap with ratio 1 would be scaled up when
    // painted and is reported here.
    for (QLabel* picture : {about.immagine, about.Image2})
        if (!qFuzzyCompare(picture->pixmap().devicePixelRatio(), ratio))
            faults << QStringLiteral("%1 is drawn at ratio %2 on a screen of %3")
                          .arg(picture->objectName())
                          .arg(picture->pixmap().devicePixelRatio())
                          .arg(ratio);
    // All layout faults and picture faults are reported together.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestScale)
#include "tst_scale.moc"
