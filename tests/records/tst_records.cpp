// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "Pixels.h"
#include "Registry.h"
#include "SessionLocale.h"
#include "Unit3.h"
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <limits>
#include <memory>

namespace {

// Writes "Level:Name=value" entries through the accessor, as the end of a test would: Record
// as integer, RateError as real, anything else as text.
void store(const QStringList& writes) {
    // Each entry has the form "Level:Name=value". For example, "Hard:Vname=" gives level Hard,
    // name Vname and an empty value, which is a present but empty name rather than a missing one.
    // A value keeps everything after its first '='.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    for (const QString& write : writes) {
        const QString level = write.section(QLatin1Char(':'), 0, 0);
        const QString name = write.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0);
        const QString value = write.section(QLatin1Char('='), 1);
        // The key is opened with creation allowed, so a level with no values yet gets its key. If
        // opening fails, QVERIFY returns from this helper and the remaining writes are never made.
        QVERIFY(
            registry.OpenKey(QStringLiteral("\\Software\\Brellinwork\\Velotip\\") + level, true));
        if (name == QLatin1String("Record"))
            registry.WriteInteger(name, value.toInt());
        else if (name == QLatin1String("RateError"))
            registry.WriteFloat(name, value.toDouble());
        else
            registry.WriteString(name, value);
    }
}

// The twelve value labels, level by level: speed, its holder, error percentage, its holder.
QStringList valueLabels(const Ttten& w) {
    // The order must match the rows of filling_data: Easy, Medium, Hard, four labels each.
    QStringList texts;
    for (QLabel* label : {w.eVrec, w.eVname, w.eErec, w.eEname, w.mVrec, w.mVname, w.mErec,
                          w.mEname, w.hVrec, w.hVname, w.hErec, w.hEname})
        texts << label->text();
    return texts;
}

// The tooltip Qt shows for a label that asked for one, or null.
QLabel* shownTooltip(QLabel* label) {
    // A ToolTip help event at (2,2) inside the label, carrying its global position, asks the label
    // to show its tooltip just as hovering would.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &help);
    // The tooltip window is Qt's internal QTipLabel class. It is not public, so it is found by
    // class name among the visible top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            return qobject_cast<QLabel*>(top);
    return nullptr;
}

// Counts only pixels of exactly this colour in the widget's rendering, so antialiased edges are
// not counted; callers ask for more than 10 rather than an exact number.
int pixelsOf(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

} // namespace

// Tests the records window Ttten and ShowRecordsWindow: reading the stored level values into
// labels, reporting failed reads, closing, layout, fonts and colours, centring, ownership during
// the modal loop, figures in each locale, and tooltips.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void filling_data();
    void filling();
    void closing_data();
    void closing();
    void look();
    void designedLayoutWhenTextsFit();
    void centredOnMainForm();
    void showRecordsWindowDestroysIt();
    void ownerGoneWhileShowing();
    void figuresInEveryLocale_data();
    void figuresInEveryLocale();
    void tooltipShowsStoredNameAsText();

private:
    // A fresh temporary directory for each test, holding the store file that VELOTIP_REGISTRY
    // points at.
    std::unique_ptr<QTemporaryDir> dir_;
    // Replaces Dialogs with FakeDialogs for each test, so error messages are recorded for
    // texts("error") instead of being shown.
    std::unique_ptr<ScopedSeam<Dialogs, FakeDialogs>> dialogs_;
};

// Stops the whole run at once, with the reported problem, when the session locale cannot be used.
void TestRecords::initTestCase() {
    QVERIFY2(SessionLocaleProblem().isEmpty(), qPrintable(SessionLocaleProblem()));
}

void TestRecords::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The path must be set before any TRegistry is used, so each test starts from a store that
    // does not exist yet.
    qputenv("VELOTIP_REGISTRY", dir_->filePath(QStringLiteral("registry.sqlite3")).toLocal8Bit());
    dialogs_ = std::make_unique<ScopedSeam<Dialogs, FakeDialogs>>();
}

void TestRecords::cleanup() {
    // Undone in reverse order. The environment variable is cleared last, so nothing is left
    // pointing at the deleted directory.
    dialogs_.reset();
    dir_.reset();
    qunsetenv("VELOTIP_REGISTRY");
}

void TestRecords::filling_data() {
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("errors");

    // A level with no values shows "(none)" in all four labels.
    const QStringList none(4, QStringLiteral("(none)"));
    const QStringList easy = {"Easy:Record=312", "Easy:RateError=2.5", "Easy:Vname=Anna",
                              "Easy:Ename=Bruno"};
    const QStringList easyShown = {"312 chr/min", "Anna", "2.50 %", "Bruno"};
    // A rate with many decimals is shown rounded to two: 1.4285714285714286 becomes "1.43 %".
    const QStringList medium = {"Medium:Record=104", "Medium:RateError=1.4285714285714286",
                                "Medium:Vname=Carla", "Medium:Ename=Dario"};
    const QStringList mediumShown = {"104 chr/min", "Carla", "1.43 %", "Dario"};

    QTest::newRow("no records") << QStringList() << none + none + none << QStringList();
    QTest::newRow("only Medium") << medium << none + mediumShown + none << QStringList();
    // Hard shows a negative record as it is, an empty stored name as an empty label, and 100 as
    // "100.00 %".
    QTest::newRow("all three") << easy + medium +
                                      QStringList{"Hard:Record=-5", "Hard:RateError=100",
                                                  "Hard:Vname=", "Hard:Ename=Zoë"}
                               << easyShown + mediumShown +
                                      QStringList{"-5 chr/min", "", "100.00 %", "Zoë"}
                               << QStringList();
    // Holders that were never written show as empty labels, not "(none)". 12.345 is expected as
    // "12.35 %" and 0 as "0.00 %".
    QTest::newRow("rates 12.345 and 0, holders missing")
        << QStringList{"Easy:Record=1", "Easy:RateError=12.345", "Hard:Record=2",
                       "Hard:RateError=0"}
        << QStringList{"1 chr/min", "", "12.35 %", ""} + none +
               QStringList{"2 chr/min", "", "0.00 %", ""}
        << QStringList();
    // What can be read is shown, a missing number as "(none)"; the failures come in one message.
    QTest::newRow("Easy with the error pair only")
        << QStringList{"Easy:RateError=2.5", "Easy:Ename=Bruno"} + medium
        << QStringList{"(none)", "", "2.50 %", "Bruno"} + mediumShown + none
        << QStringList{"Failed to get data for 'Record'"};
    // The missing RateError shows "(none)" and the missing Ename an empty label.
    QTest::newRow("Hard with the speed pair only")
        << easy + medium + QStringList{"Hard:Record=250", "Hard:Vname=Carla"}
        << easyShown + mediumShown + QStringList{"250 chr/min", "Carla", "(none)", ""}
        << QStringList{"Failed to get data for 'RateError'"};
    // The writes come in mixed level order, yet the failures appear in level order, Easy's Record
    // before Hard's RateError, joined by a newline into one message.
    QTest::newRow("two partial levels, one message")
        << QStringList{"Easy:RateError=2.5", "Easy:Ename=Bruno", "Hard:Record=250",
                       "Hard:Vname=Carla",   "Medium:Record=7",  "Medium:RateError=1"}
        << QStringList{"(none)", "", "2.50 %",      "Bruno", "7 chr/min", "",
                       "1.00 %", "", "250 chr/min", "Carla", "(none)",    ""}
        << QStringList{"Failed to get data for 'Record'\nFailed to get data for 'RateError'"};
}

void TestRecords::filling() {
    QFETCH(QStringList, writes);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, errors);
    // The values are stored before the window is constructed.
    store(writes);

    Ttten w;
    w.show();
    QCOMPARE(valueLabels(w), labels);
    QCOMPARE((*dialogs_)->texts(QStringLiteral("error")), errors);
    QVERIFY(w.isVisible()); // opens also after an error
    // Every label shows its whole text, inside the window's 8-pixel border.
    for (QLabel* label : w.findChildren<QLabel*>()) {
        // The label must be at least as wide as its size hint, so none of its text is cut off.
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        const QRect onWindow(label->mapTo(&w, QPoint(0, 0)), label->size());
        // The 8-pixel border on every side leaves the rectangle from (8,8) with 16 pixels taken
        // off both width and height.
        QVERIFY2(QRect(8, 8, w.width() - 16, w.height() - 16).contains(onWindow),
                 qPrintable(label->objectName()));
    }
}

void TestRecords::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    // Escape is expected to leave this window open on both the window and the button.
    QTest::newRow("Escape on the window") << "escape-window" << false;
    QTest::newRow("Escape on the button") << "escape-button" << false;
    QTest::newRow("click") << "click" << true;
    QTest::newRow("Enter on the button") << "enter" << true;
    QTest::newRow("Space on the button") << "space" << true;
    QTest::newRow("close box") << "close" << true;
}

void TestRecords::closing() {
    QFETCH(QString, how);
    QFETCH(bool, closes);
    Ttten w;
    // -1 is a marker that no ending sets, so a result of -1 afterwards shows the dialog was never
    // finished.
    w.setResult(-1);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Activating the window makes the button the focus widget, which the key clicks below rely on.
    w.activateWindow();
    QCOMPARE(w.focusWidget(), w.BitBtn1);

    if (how == QLatin1String("escape-window"))
        QTest::keyClick(&w, Qt::Key_Escape);
    else if (how == QLatin1String("escape-button"))
        QTest::keyClick(w.BitBtn1, Qt::Key_Escape);
    else if (how == QLatin1String("click"))
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    else if (how == QLatin1String("enter"))
        QTest::keyClick(w.BitBtn1, Qt::Key_Return);
    else if (how == QLatin1String("space"))
        QTest::keyClick(w.BitBtn1, Qt::Key_Space);
    else
        w.close();

    QCOMPARE(w.isVisible(), !closes);
    // Every way of closing must end with Rejected; the window has no other result.
    QCOMPARE(w.result(), closes ? int(QDialog::Rejected) : -1);
}

void TestRecords::look() {
    store({"Easy:Record=312", "Easy:RateError=2.5", "Easy:Vname=Anna", "Easy:Ename=Bruno"});
    Ttten w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Top Ten"));
    QCOMPARE(w.BitBtn1->text(), QStringLiteral("&Chiudi"));
    QVERIFY(!w.BitBtn1->icon().isNull());
    QCOMPARE(w.tlabel->text(), QStringLiteral("Ecco l'elenco dei record di velocità di scrittura "
                                              "e percentuali errori per ogni livello:"));
    for (QWidget* control : w.findChildren<QWidget*>())
        QVERIFY2((control->focusPolicy() == Qt::NoFocus) == (control != w.BitBtn1),
                 qPrintable(control->objectName()));
    // The controls keep their designed places inside the border; frames and the button
    // follow the right edge of a heading wider than designed.
    QCOMPARE(w.eVrec->pos(), QPoint(88, 72));
    QCOMPARE(w.hEname->pos(), QPoint(240, 200));
    QCOMPARE(w.Label5->pos(), QPoint(7, 125));
    QCOMPARE(w.eVrec->mapTo(&w, QPoint(0, 0)), QPoint(96, 80));
    // The right edge is 379 as designed, or one past the heading when the heading is wider. For a
    // heading whose right edge is 399, right is 400, the button starts at 325 and the window is
    // 416 wide.
    const int right = std::max(379, w.tlabel->geometry().right() + 1);
    QCOMPARE(w.BitBtn1->geometry(), QRect(right - 75, 240, 75, 25));
    QCOMPARE(w.Bevel5->geometry(), QRect(0, 24, right - 2, 2));
    QCOMPARE(w.Bevel3->geometry(), QRect(80, 120, right - 82, 49));
    // 16 is the 8-pixel border on each side; 379 + 16 gives the designed width of 395.
    QCOMPARE(w.size(), QSize(right + 16, 281));
    QVERIFY(w.Bevel1->geometry().right() >= w.Label5->geometry().right());

    QCOMPARE(w.font().pixelSize(), 11);
    QCOMPARE(w.Label5->font().pixelSize(), 13);
    QVERIFY(w.Label5->font().bold());
    QVERIFY(w.mVname->font().bold());
    QCOMPARE(w.mVname->font().pixelSize(), 11);
    // Speeds are drawn green and error percentages red; the holder names use neither colour.
    QVERIFY(pixelsOf(w.eVrec, QColor(0, 128, 0)) > 10);
    QVERIFY(pixelsOf(w.eErec, QColor(255, 0, 0)) > 10);
    QCOMPARE(pixelsOf(w.eVname, QColor(255, 0, 0)) + pixelsOf(w.eVname, QColor(0, 128, 0)), 0);
}

void TestRecords::designedLayoutWhenTextsFit() {
    // With a face as narrow as the designer's, nothing moves from the designed places.
    Ttten w;
    QFont narrow = w.font();
    // At 7 pixels the heading stays inside the designed right edge of 379, so the geometry checked
    // below is exactly as designed.
    narrow.setPixelSize(7);
    w.setFont(narrow);
    // The level names carry their own font (Label5 is bold at 13 pixels), so they are narrowed
    // separately.
    for (QLabel* levelName : {w.Label2, w.Label5, w.Label6})
        levelName->setFont(narrow);
    w.show();
    QCOMPARE(w.size(), QSize(395, 281));
    QCOMPARE(w.Bevel1->geometry(), QRect(1, 64, 64, 161));
    QCOMPARE(w.Bevel2->geometry(), QRect(80, 64, 297, 49));
    QCOMPARE(w.Bevel4->geometry(), QRect(80, 176, 297, 49));
    QCOMPARE(w.Bevel5->geometry(), QRect(0, 24, 377, 2));
    QCOMPARE(w.BitBtn1->geometry(), QRect(304, 240, 75, 25));
}

void TestRecords::centredOnMainForm() {
    QWidget mainForm;
    mainForm.setGeometry(100, 80, 600, 450);
    // With a main form registered, the window is expected to centre on it; 2 pixels of tolerance
    // allow for rounding when halving sizes.
    Application().SetMainForm(&mainForm);
    Ttten w;
    w.show();
    const QPoint offset = w.frameGeometry().center() - mainForm.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

    // A main form in the corner of the screen: the window stays wholly on the screen.
    mainForm.setGeometry(0, 0, 300, 100);
    Ttten corner;
    corner.show();
    // Cleared before mainForm goes out of scope, so Application keeps no pointer to a destroyed
    // widget.
    Application().SetMainForm(nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(corner.frameGeometry()));
}

void TestRecords::showRecordsWindowDestroysIt() {
    // Showing reports a failed read, and the window is destroyed all the same.
    store({"Easy:RateError=2.5", "Easy:Ename=Bruno"});
    QWidget owner;
    QPointer<Ttten> seen;
    QStringList labels;
    // The timer fires inside the modal loop of ShowRecordsWindow. That is the only point where the
    // window exists and can be inspected and closed.
    QTimer::singleShot(0, [&] {
        seen = owner.findChild<Ttten*>();
        QVERIFY(seen && seen->isModal() && seen->isVisible());
        if (seen) {
            labels = valueLabels(*seen);
            // Clicking the button ends the modal loop, so ShowRecordsWindow can return.
            seen->BitBtn1->click();
        }
    });
    ShowRecordsWindow(&owner);
    // What could be read is shown; the missing speed as no record.
    QCOMPARE(labels.value(0), QStringLiteral("(none)"));
    QCOMPARE(labels.value(2), QStringLiteral("2.50 %"));
    QCOMPARE((*dialogs_)->texts(QStringLiteral("error")),
             QStringList{"Failed to get data for 'Record'"});
    // The QPointer going null proves ShowRecordsWindow deleted the window after its modal loop
    // ended.
    QVERIFY(seen.isNull());
    QVERIFY(owner.findChildren<Ttten*>().isEmpty());
}

void TestRecords::ownerGoneWhileShowing() {
    // The owner taken down inside the modal loop takes the window along: no second delete.
    auto owner = std::make_unique<QWidget>();
    QPointer<Ttten> seen;
    QTimer::singleShot(0, [&] {
        seen = owner->findChild<Ttten*>();
        // Deleting the owner also deletes its child window while the modal loop runs;
        // ShowRecordsWindow must then return without deleting it a second time.
        owner.reset();
    });
    ShowRecordsWindow(owner.get());
    QVERIFY(!owner);
    QVERIFY(seen.isNull());
}

// The stored figures as the window shows them, in each language setting; closed by Enter on
// its button, as a user would.
void TestRecords::figuresInEveryLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    // One row for each locale that FigureLocales lists.
    for (const QByteArray& locale : FigureLocales())
        QTest::newRow(locale.constData()) << locale;
}

void TestRecords::figuresInEveryLocale() {
    QFETCH(QByteArray, locale);
    // ScopedLocale sets the session locale for this row only.
    const ScopedLocale session(locale);
    QVERIFY2(session.ok(), "locale not compiled: run tools/locales.sh and set LOCPATH");
    struct Level {
        const char* name;
        int32_t record;
        double rate;
    };
    // In every locale, 1234 is expected without grouping and 2e36 as " 2.0E+0036 %". A NaN rate
    // shows "(none)" in both its rate and its holder label.
    const Level levels[] = {{"Easy", 1234, 2.5},
                            {"Medium", 104, 2e36},
                            // A rate that is no number is no record: its pair shows empty.
                            {"Hard", -5, std::numeric_limits<double>::quiet_NaN()}};
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    for (const Level& level : levels) {
        QVERIFY(registry.OpenKey(QStringLiteral("\\Software\\Brellinwork\\Velotip\\") +
                                     QLatin1String(level.name),
                                 true));
        registry.WriteInteger(QStringLiteral("Record"), level.record);
        registry.WriteFloat(QStringLiteral("RateError"), level.rate);
        registry.WriteString(QStringLiteral("Vname"), QStringLiteral("Anna"));
        registry.WriteString(QStringLiteral("Ename"), QStringLiteral("Bruno"));
    }

    Ttten w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(valueLabels(w),
             (QStringList{"1234 chr/min", "Anna", "2.50 %", "Bruno", "104 chr/min", "Anna",
                          " 2.0E+0036 %", "Bruno", "-5 chr/min", "Anna", "(none)", "(none)"}));
    // None of these values is expected to be a failed read, so no dialog may have been called at
    // all.
    QVERIFY((*dialogs_)->calls.isEmpty());
    // Focus is on the button, so Enter presses it and closes the window.
    QTest::keyClick(w.focusWidget(), Qt::Key_Return);
    QVERIFY(!w.isVisible());
}

// A holder's name comes from a store every user of the machine may write: its tooltip shows
// its characters, and markup in it is neither drawn nor allowed to load a picture.
void TestRecords::tooltipShowsStoredNameAsText() {
    const QString picture = dir_->filePath(QStringLiteral("red.png"));
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(picture));
    // The picture is a real file, so if the markup were rendered it would load a red 400x300
    // image. The 60 W's make the name long.
    const QString name = QStringLiteral("<h1 style=\"color:red\">GRANDE</h1><img src=\"") +
                         picture + QStringLiteral("\" width=400 height=300>") +
                         QString(60, QLatin1Char('W'));
    store({"Easy:Record=312", "Easy:RateError=2.5", "Easy:Vname=Anna", "Easy:Ename=" + name});

    Ttten w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.eEname->text(), name);
    QLabel* tip = shownTooltip(w.eEname);
    QVERIFY(tip);
    // Both Qt's tooltip text and the label showing it must equal the stored name character for
    // character.
    QCOMPARE(QToolTip::text(), name);
    QCOMPARE(tip->text(), name);
    // What is drawn: plain characters in the tooltip's colours, a few lines high, where the
    // rendered heading and picture would be red and 300 pixels high.
    const QImage drawn = tip->grab().toImage();
    // reddish is expected to find nothing red in the drawn tooltip.
    QCOMPARE(reddish(drawn), 0);
    QVERIFY2(tip->height() < 5 * tip->fontMetrics().lineSpacing(),
             qPrintable(QStringLiteral("%1 pixels high").arg(tip->height())));
    // Hidden here so the tooltip does not stay on screen into the next test.
    QToolTip::hideText();
}

// QTEST_MAIN creates the application and runs every private slot of TestRecords.
QTEST_MAIN(TestRecords)
#include "tst_records.moc"
