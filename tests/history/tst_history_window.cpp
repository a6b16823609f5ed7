// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The History window on a real X server: its figures against known ones, what a screen reader
// is told, the export read back, the clearing, a large history, and twenty typed tests with a
// weak key.
#include "Announcer.h"
#include "HistoryFigures.h"
#include "HistoryWindow.h"
#include "KeyboardChart.h"
#include "TestWindowFixture.h"
#include <QAccessible>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

// QtTest runs these private slots in the order declared, and each slot with a _data partner runs
// once per row that partner adds.
class TestHistoryWindow : public QObject {
    Q_OBJECT
private slots:
    void keyboard_data();
    void keyboard();
    void keysToPractise_data();
    void keysToPractise();
    void summary_data();
    void summary();
    // Opens a real TfrmHistory over a temporary store of three tests and checks the summary,
    // spoken text, row names, tab order and chart description.
    void opening();
    void dateAxis_data();
    void dateAxis();
    void exportReadBack();
    void clearAsksFirst();
    // Fills the store through the sqlite3 tool rather than through HistoryStore, so only the
    // window's loading is timed.
    void tenThousandTests();
    void twentyTestsWithWeakKey();
};

namespace {

// Builds a stored test on the given day from 1 November 2026 at 18:30; time and characters grow by
// one per day so rows can be told apart, e.g. day 2 gives 45302 ms, shown as 45 seconds, and 182
// characters.
HistoryTest testAt(int day, const QString& level, int speed, double rate) {
    HistoryTest t;
    t.when = QDateTime(QDate(2026, 11, 1).addDays(day), QTime(18, 30));
    t.level = level;
    t.speed = speed;
    t.errorRate = rate;
    t.takenMs = 45300 + day;
    t.chars = 180 + day;
    return t;
}

// Returns the first key whose characters include c; when none does, qFatal ends the whole run, not
// just the current row, so every data row must name a character the layout has.
const KeyboardKey& keyWith(const std::vector<KeyboardKey>& keys, QChar c) {
    for (const KeyboardKey& k : keys)
        if (k.chars.contains(c))
            return k;
    qFatal("no key types %s", qPrintable(QString(c)));
}

// sqlite3, as the tool that fills a file quickly.
bool sqliteTool(const QString& file, const QString& sql) {
    // Runs the sqlite3 command-line tool with the file and the SQL as its two arguments; true only
    // when it exits normally with code 0 within two minutes, and its output is never read.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Each row names a character, the error percent of the key that carries it, and the colour that
// percent maps to; totals are summed over all characters of a key.
void TestHistoryWindow::keyboard_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<double>("percent");
    QTest::addColumn<uint>("colour");
    // è and é share a key: 3 + 1 errors in 10 + 10.
    QTest::newRow("è key") << "è" << 20.0 << 0xe53935u;
    QTest::newRow("é on the same key") << "é" << 20.0 << 0xe53935u;
    QTest::newRow("no errors") << "a" << 0.0 << 0x4caf50u;
    // S and s share a key: 2 + 1 wrong in 30 + 10 expected gives 7.5 %.
    QTest::newRow("capital and small") << "S" << 7.5 << 0xffc107u;
    // @ is typed with AltGr on the ò key: 1 + 0 wrong in 8 + 2 expected gives 10 %.
    QTest::newRow("AltGr character on ò") << "@" << 10.0 << 0xf69416u;
    // q appears in no totals, so its key has nothing expected and its percent comes out as -1,
    // drawn grey.
    QTest::newRow("never typed") << "q" << -1.0 << 0xd0d0d0u;
    // Space bar: 1 wrong in 100 expected gives 1 %.
    QTest::newRow("space bar") << " " << 1.0 << 0x64b146u;
}

// Checks the figures twice: once through ItalianKeyboard and ErrorPercent, and once on the pixels
// of a drawn KeyboardChart.
void TestHistoryWindow::keyboard() {
    QFETCH(QString, character);
    QFETCH(double, percent);
    QFETCH(uint, colour);
    // Each entry is expected, wrong, timed and total milliseconds, the same order as the keys
    // table's columns.
    const CharTable totals{{QChar(u'è'), {10, 3, 10, 1000}}, {QChar(u'é'), {10, 1, 10, 900}},
                           {QChar('a'), {20, 0, 20, 2000}},  {QChar('s'), {30, 2, 30, 3000}},
                           {QChar('S'), {10, 1, 10, 1000}},  {QChar(u'ò'), {8, 1, 8, 800}},
                           {QChar('@'), {2, 0, 2, 200}},     {QChar(' '), {100, 1, 100, 9000}}};
    const KeyboardKey& key = keyWith(ItalianKeyboard(totals), character.at(0));
    QCOMPARE(ErrorPercent(key.figures), percent);
    QCOMPARE(ErrorColour(percent), uint32_t(colour));

    // As drawn: the key's face away from its label shows that colour.
    KeyboardChart chart;
    // A fixed size gives the chart a known layout, so KeyRect matches the grabbed image.
    chart.resize(600, 200);
    chart.SetFigures(totals);
    const QImage image = chart.grab().toImage();
    const QRectF r = chart.KeyRect(keyWith(chart.Keys(), character.at(0)));
    // Samples six pixels in from the key's top-left corner, clear of its label; the mask drops
    // alpha before the RGB comparison.
    QCOMPARE(image.pixelColor(int(r.left() + 6), int(r.top() + 6)).rgb() & 0xffffff, QRgb(colour));
}

// Each row gives the per-character totals and the sentence PractiseText should build from
// KeysToPractise on them.
void TestHistoryWindow::keysToPractise_data() {
    QTest::addColumn<CharTable>("totals");
    QTest::addColumn<QString>("text");
    const CharTable typical{{QChar(u'è'), {40, 12, 40, 16000}}, {QChar(u'à'), {30, 6, 30, 12000}},
                            {QChar(u'ù'), {10, 1, 10, 5000}},   {QChar('Q'), {5, 0, 5, 3000}},
                            {QChar(';'), {6, 1, 6, 1200}},      {QChar('e'), {200, 2, 200, 30000}},
                            {QChar(' '), {300, 3, 300, 45000}}, {QChar('z'), {2, 2, 2, 9000}}};
    // è: 400 + 600 ms, à: 400 + 400, ù: 500 + 200, Q: 600, ;: 200 + 333, e: 150 + 20,
    // blank: 150 + 20; z is too rare to judge.
    QTest::newRow("typical") << typical << "Tasti da esercitare: è, à, ù, Q, ;";
    // By the same measure as above: blank 100 + 200, a 150 + 0, comma 110 + 0; with fewer than
    // five candidates all are listed, blank and comma by name.
    QTest::newRow("fewer than five") << CharTable{{QChar(' '), {10, 1, 10, 1000}},
                                                  {QChar('a'), {10, 0, 10, 1500}},
                                                  {QChar(','), {10, 0, 10, 1100}}}
                                     << "Tasti da esercitare: spazio, a, virgola";
    // A character typed only twice is too rare to judge, leaving no candidate and so the fallback
    // sentence.
    QTest::newRow("nothing to judge") << CharTable{{QChar('a'), {2, 1, 2, 300}}}
                                      << "Tasti da esercitare: ancora troppo pochi test per dirlo.";
}

// KeysToPractise ranks the characters and PractiseText turns that ranking into the Italian label
// text.
void TestHistoryWindow::keysToPractise() {
    QFETCH(CharTable, totals);
    QFETCH(QString, text);
    QCOMPARE(PractiseText(KeysToPractise(totals)), text);
}

// Each row is a list of speeds, oldest first, and the summary sentence HistorySummary should build
// from them.
void TestHistoryWindow::summary_data() {
    QTest::addColumn<QList<int>>("speeds");
    QTest::addColumn<QString>("text");
    QList<int> rising(32, 200);
    rising << QList<int>(10, 215);
    // The last ten average 215 and the ten before them 200, so the rise is 15.
    QTest::newRow("42 tests, rising")
        << rising
        << "42 test; velocità media delle ultime 10: 215 caratteri al minuto, in crescita di 15 "
           "rispetto alle 10 precedenti.";
    // The ten before the last average (9 × 300 + 310) / 10 = 301 against 250, a fall of 51.
    QTest::newRow("falling")
        << QList<int>{300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 310,
                      250, 250, 250, 250, 250, 250, 250, 250, 250, 250}
        << "21 test; velocità media delle ultime 10: 250 caratteri al minuto, in calo di 51 "
           "rispetto alle 10 precedenti.";
    // Last ten (9 × 150 + 151) / 10 = 150.1, shown as 150; only one test precedes them, so the
    // comparison is with that single 100 and worded in the singular.
    QTest::newRow("one before the last ten")
        << QList<int>{100, 150, 150, 150, 150, 150, 150, 150, 150, 150, 151}
        << "11 test; velocità media delle ultime 10: 150 caratteri al minuto, in crescita di 50 "
           "rispetto alla precedente.";
    // Equal averages are worded as steady, with no figure.
    QTest::newRow("steady") << QList<int>(20, 180)
                            << "20 test; velocità media delle ultime 10: 180 caratteri al minuto, "
                               "stabile rispetto alle 10 precedenti.";
    // With fewer than ten, the average covers them all: (100 + 201 + 300) / 3 = 200.33, shown as
    // 200, with no comparison.
    QTest::newRow("fewer than ten")
        << QList<int>{100, 201, 300}
        << "3 test; velocità media delle ultime 3: 200 caratteri al minuto.";
    QTest::newRow("one") << QList<int>{123} << "1 test; velocità 123 caratteri al minuto.";
    QTest::newRow("none") << QList<int>{} << "Storico vuoto: nessun test.";
}

// Each speed becomes a Medium test on consecutive days with a 1 % error rate, so only the speeds
// vary.
void TestHistoryWindow::summary() {
    QFETCH(QList<int>, speeds);
    QFETCH(QString, text);
    std::vector<HistoryTest> tests;
    for (int i = 0; i < speeds.size(); ++i)
        tests.push_back(testAt(i, QStringLiteral("Medium"), speeds[i], 1.0));
    QCOMPARE(HistorySummary(tests), text);
}

// On opening: the summary is told, the list starts with the newest test, and each row is told
// whole; the chart shows the level of the last test.
void TestHistoryWindow::opening() {
    // The temporary directory, and the store file in it, are removed when the slot returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    HistoryStore store(path);
    QVERIFY(store.Append(testAt(0, "Easy", 150, 2.5), {{QChar(u'è'), {5, 2, 5, 2500}}}).ok);
    QVERIFY(store.Append(testAt(1, "Hard", 180, 1.25), {{QChar(u'è'), {5, 1, 5, 2000}}}).ok);
    QVERIFY(store.Append(testAt(2, "Medium", 210, 0.5), {{QChar('a'), {9, 0, 9, 900}}}).ok);
    // Replaces the dialogs with FakeDialogs for this scope; the last check confirms that opening
    // raised none.
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmHistory w(nullptr, path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), "Storico");
    // (150 + 180 + 210) / 3 = 180, over all three because there are fewer than ten.
    const QString summary = "3 test; velocità media delle ultime 3: 180 caratteri al minuto.";
    QCOMPARE(w.labSummary->text(), summary);
    QCOMPARE(w.Speech->Text(), summary);
    // The level box starts at the level of the newest test, Medium.
    QCOMPARE(w.cbLevel->currentText(), "Medium");
    // è has 10 expected with 3 wrong over two tests and a has 9 expected; both are listed.
    QCOMPARE(w.labPractise->text(), "Tasti da esercitare: è, a");

    // The list's accessible table gives each row's Name, which is what a screen reader reads.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.lstTests);
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->tableInterface()->rowCount(), 3);
    QStringList rows;
    for (int r = 0; r < 3; ++r)
        rows << list->tableInterface()->cellAt(r, 0)->text(QAccessible::Name);
    QCOMPARE(rows,
             (QStringList{"03/11/2026 18:30, Medium, 210 caratteri al minuto, errori 0,50 %, 45 "
                          "secondi, 182 caratteri",
                          "02/11/2026 18:30, Hard, 180 caratteri al minuto, errori 1,25 %, 45 "
                          "secondi, 181 caratteri",
                          "01/11/2026 18:30, Easy, 150 caratteri al minuto, errori 2,50 %, 45 "
                          "secondi, 180 caratteri"}));
    // Tab order: level, list, Esporta, Cancella, Chiudi.
    w.activateWindow();
    // Key clicks go to the focus widget, so the window must be active before the Tab presses.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.cbLevel->setFocus();
    QWidgetList order{w.cbLevel};
    // Four Tabs from the level box must reach the other four controls in order.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    QCOMPARE(order, (QWidgetList{w.cbLevel, w.lstTests, w.btnExport, w.btnClear, w.btnClose}));
    // The chart's description follows the selected level and changes when the level box does.
    QCOMPARE(w.Chart->accessibleDescription(),
             "1 test del livello Medium, dal 03/11/2026 al 03/11/2026.");
    w.cbLevel->setCurrentText("Easy");
    QCOMPARE(w.Chart->accessibleDescription(),
             "1 test del livello Easy, dal 01/11/2026 al 01/11/2026.");
    QCOMPARE(dialogs->calls.size(), 0);
}

// Tests are all Easy and stored at 18:30; a row's level picks which tests the chart shows.
void TestHistoryWindow::dateAxis_data() {
    QTest::addColumn<QList<int>>("days"); // of the Easy tests, from 01/11/2026
    QTest::addColumn<QString>("level");   // shown
    QTest::addColumn<QString>("from");    // the axis's range, empty for today's day
    QTest::addColumn<QString>("to");
    // Empty from and to mean the axis should cover today, with no labels.
    QTest::newRow("empty history") << QList<int>{} << "Medium"
                                   << ""
                                   << "";
    QTest::newRow("level without tests") << QList<int>{0, 3} << "Hard"
                                         << ""
                                         << "";
    // One test at 18:30 on the 3rd gives an axis from 06:30 that day to 06:30 the next, twelve
    // hours either side of it.
    QTest::newRow("one test") << QList<int>{2} << "Easy"
                              << "2026-11-03 06:30"
                              << "2026-11-04 06:30";
    // Several tests span exactly from the first, 1st 18:30, to the last, 6th 18:30.
    QTest::newRow("several tests") << QList<int>{0, 1, 5} << "Easy"
                                   << "2026-11-01 18:30"
                                   << "2026-11-06 18:30";
}

// The plot's date axis spans the level's tests; with none it shows no date at all, and its
// range is today, never the start of the clock (31/12 to 01/01).
void TestHistoryWindow::dateAxis() {
    QFETCH(QList<int>, days);
    QFETCH(QString, level);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    HistoryStore store(path);
    for (const int day : days)
        QVERIFY(store.Append(testAt(day, "Easy", 150, 1.0), {}).ok);
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    // The date is read before and after building the window, so a midnight passing in between
    // still passes.
    const QDate before = QDate::currentDate();
    TfrmHistory w(nullptr, path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cbLevel->setCurrentText(level);
    QCOMPARE(w.cbLevel->currentText(), level);
    // The chart must have exactly one horizontal axis, and it must be a QDateTimeAxis.
    const QList<QAbstractAxis*> axes = w.Chart->chart()->axes(Qt::Horizontal);
    QCOMPARE(axes.size(), 1);
    const auto* time = qobject_cast<QDateTimeAxis*>(axes.first());
    QVERIFY(time);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    if (from.isEmpty()) {
        QVERIFY(!time->labelsVisible());
        const QDate after = QDate::currentDate();
        QVERIFY2(time->min().date() == before || time->min().date() == after,
                 qPrintable(time->min().toString(format)));
        // With no tests the range runs from midnight to the next midnight.
        QCOMPARE(time->min().time(), QTime(0, 0));
        QCOMPARE(time->max(), time->min().addDays(1));
        QVERIFY(w.Chart->accessibleDescription().startsWith("Nessun test del livello"));
    } else {
        QVERIFY(time->labelsVisible());
        QCOMPARE(time->min().toString(format), from);
        QCOMPARE(time->max().toString(format), to);
    }
}

void TestHistoryWindow::exportReadBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    HistoryStore store(path);
    std::vector<HistoryTest> written{testAt(0, "Easy", 150, 2.5), testAt(1, "Hard", 180, 12.345),
                                     testAt(2, "Medium", 210, 0)};
    for (const HistoryTest& t : written)
        QVERIFY(store.Append(t, {}).ok);
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    // The name holds the CSV separator and an accented letter, so the export must handle both in
    // its path and message.
    const QString csv = dir.filePath(QStringLiteral("storico; à.csv"));
    // The fake save dialog returns this path when asked.
    dialogs->saveAnswer = csv;
    TfrmHistory w(nullptr, path);
    w.show();
    QTest::mouseClick(w.btnExport, Qt::LeftButton);
    QCOMPARE(dialogs->texts("message"),
             QStringList{QStringLiteral("Storico esportato in %1: 3 test.").arg(csv)});
    QCOMPARE(dialogs->calls.first().kind, "save");
    // The save call's text must end with the CSV filter.
    QVERIFY(dialogs->calls.first().text.endsWith(".csv|File CSV (*.csv)"));

    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The file starts with the UTF-8 byte order mark, which is stripped before decoding.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0],
             "Data;Livello;Tempo (s);Caratteri;Velocità (caratteri al minuto);Errori (%)");
    for (int i = 0; i < 3; ++i) {
        const QStringList f = lines[i + 1].split(QLatin1Char(';'));
        QCOMPARE(f.size(), 6);
        QCOMPARE(QDateTime::fromString(f[0], "yyyy-MM-dd HH:mm:ss"), written[i].when);
        QCOMPARE(f[1], written[i].level);
        // Fields use a decimal comma; the time is seconds to one decimal, e.g. 45301 ms is 45.3.
        QCOMPARE(QString(f[2]).replace(',', '.').toDouble(),
                 std::round(written[i].takenMs / 100.0) / 10);
        QCOMPARE(f[3].toLongLong(), written[i].chars);
        QCOMPARE(f[4].toLongLong(), written[i].speed);
        // The error rate is compared after rounding to two decimals, as the export writes it.
        QCOMPARE(QString(f[5]).replace(',', '.').toDouble(),
                 std::round(written[i].errorRate * 100) / 100);
    }
    // Cancelled: nothing written, nothing said.
    dialogs->calls.clear();
    // An empty save answer stands for a cancelled dialog: no file, no message.
    dialogs->saveAnswer.clear();
    QTest::mouseClick(w.btnExport, Qt::LeftButton);
    QCOMPARE(dialogs->texts("message"), QStringList());
}

void TestHistoryWindow::clearAsksFirst() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    QVERIFY(
        HistoryStore(path).Append(testAt(0, "Easy", 150, 2.5), {{QChar('a'), {3, 1, 3, 9}}}).ok);
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmHistory w(nullptr, path);
    w.show();
    // The first click is answered No, so the one test must remain.
    dialogs->yesNoAnswer = Dialogs::IDNO;
    QTest::mouseClick(w.btnClear, Qt::LeftButton);
    QCOMPARE(dialogs->calls.size(), 1);
    QCOMPARE(dialogs->calls.first().caption, "Cancella storico");
    QCOMPARE(dialogs->calls.first().text,
             "Cancellare tutti i 1 test dello storico? Non si potranno recuperare.");
    QCOMPARE(w.Tests().size(), size_t(1));
    dialogs->yesNoAnswer = Dialogs::IDYES;
    // Answered Yes: the list, summary and spoken text change, and the clear button is disabled
    // with nothing to clear.
    QTest::mouseClick(w.btnClear, Qt::LeftButton);
    QCOMPARE(w.Tests().size(), size_t(0));
    QCOMPARE(w.labSummary->text(), "Storico vuoto: nessun test.");
    QCOMPARE(w.Speech->Text(), "Storico cancellato.");
    QVERIFY(!w.btnClear->isEnabled());
    std::vector<HistoryTest> left;
    // A fresh store on the same file confirms the rows are gone on disk, not just in the window.
    QVERIFY(HistoryStore(path).ReadTests(left).ok);
    QVERIFY(left.empty());
}

// A history of ten thousand tests opens; the time is printed, not judged.
void TestHistoryWindow::tenThousandTests() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    // Append creates the file and its tables, giving the SQL below a schema; this test gets id 1.
    QVERIFY(HistoryStore(path).Append(testAt(0, "Easy", 150, 2.5), {}).ok);
    // Adds 9999 tests an hour apart, cycling Easy, Medium, Hard, and for each added test 26 key
    // rows for a to z (97 to 122).
    QVERIFY(sqliteTool(
        path,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
        "INSERT INTO tests (at_ms, level, taken_ms, chars, speed, error_rate) SELECT "
        "1760000000000 + i * 3600000, CASE i % 3 WHEN 0 THEN 'Easy' WHEN 1 THEN 'Medium' ELSE "
        "'Hard' END, 60000, 300, 150 + i % 100, (i % 70) / 10.0 FROM n;"
        "WITH RECURSIVE c(ch) AS (SELECT 97 UNION ALL SELECT ch + 1 FROM c WHERE ch < 122) "
        "INSERT INTO keys (test, ch, expected, wrong, timed, total_ms) SELECT id, ch, 10, "
        "(id + ch) % 3, 10, 2000 FROM tests, c WHERE id > 1;"));
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    QElapsedTimer timer;
    timer.start();
    TfrmHistory w(nullptr, path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Measured to the first exposed frame; printed only, with no limit asserted.
    const qint64 ms = timer.elapsed();
    qInfo("10000 tests: the History window opened in %lld ms", ms);
    // The one appended test plus 9999 inserted ones.
    QCOMPARE(w.Tests().size(), size_t(10000));
    QCOMPARE(w.lstTests->model()->rowCount(), 10000);
    QVERIFY(w.labSummary->text().startsWith("10000 test; velocità media delle ultime 10: "));
    QCOMPARE(dialogs->calls.size(), 0);
}

// Twenty Easy tests typed with key events, the è often missed: è comes first among the keys to
// practise. With VELOTIP_HISTORY_SCREENSHOT set, the window is saved there as a PNG.
void TestHistoryWindow::twentyTestsWithWeakKey() {
    // The fixture never shows the first sentence, so the loop types sentences 1 to 5.
    const QStringList sentences{"riga mai mostrata",        "La città è piena di luce.",
                                "Perché è già sera?",       "Il caffè è caldo e buono.",
                                "Così è la vita in città.", "Tu sei qui, e lui è là."};
    TestWindowFixture f(5, sentences);
    int eCount = 0;
    for (int test = 0; test < 20; ++test) {
        f.open();
        f.w->Button5Click();
        // A little faster every test.
        const uint32_t keyMs = 260 - 6 * test;
        for (int s = 1; s <= 5; ++s) {
            for (const QChar c : sentences[s]) {
                // eCount runs across all twenty tests: two of every three è are first mistyped as
                // e and taken back with Backspace, the third typed right.
                if (c == QChar(u'è') && eCount++ % 3 != 2) {
                    f.tick->advance(keyMs);
                    QTest::sendKeyEvent(QTest::Click, f.w->txtWrite, Qt::Key_E, "e",
                                        Qt::NoModifier);
                    f.tick->advance(keyMs);
                    QTest::keyClick(f.w->txtWrite, Qt::Key_Backspace);
                }
                // è the slowest, à slow, capitals a little slower for the Shift.
                f.tick->advance(c == QChar(u'è')   ? keyMs * 3
                                : c == QChar(u'à') ? keyMs * 2
                                : c.isUpper()      ? keyMs * 3 / 2
                                                   : keyMs);
                // The key code is the character's uppercase code point and the text is the
                // character itself, so accented letters reach the box as text.
                QTest::sendKeyEvent(QTest::Click, f.w->txtWrite, Qt::Key(c.toUpper().unicode()),
                                    QString(c), Qt::NoModifier);
            }
        }
        QVERIFY2(f.w->Finished, qPrintable(QString::number(test)));
    }
    QCOMPARE(f.dialogs->texts("message"), QStringList());
    // The store file inside the fixture's directory.
    const QString path = f.dir.filePath(QStringLiteral("data/velotip/history.sqlite3"));
    // Spread over twenty days, as a typist would type them, for the chart.
    QVERIFY(sqliteTool(path, "UPDATE tests SET at_ms = at_ms - (20 - id) * 86400000;"));

    TfrmHistory w(nullptr, path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Tests().size(), size_t(20));
    QVERIFY2(w.labPractise->text().startsWith("Tasti da esercitare: è, à, "),
             qPrintable(w.labPractise->text()));
    // Rising because each test is typed faster than the last.
    QVERIFY(w.labSummary->text().contains("in crescita di"));
    const KeyboardKey& eKey = keyWith(w.keyboard->Keys(), QChar(u'è'));
    // è six times and é once in the five sentences.
    QCOMPARE(eKey.figures.expected, 20 * 7);
    // 80 of the 120 è were mistyped, and é was never wrong: 80 / 140 ≈ 57 %.
    QVERIFY(ErrorPercent(eKey.figures) > 50);
    if (const QString shot = qEnvironmentVariable("VELOTIP_HISTORY_SCREENSHOT"); !shot.isEmpty()) {
        // A short wait lets the window finish painting before the grab.
        QTest::qWait(200);
        QVERIFY(w.grab().save(shot, "PNG"));
    }
}

// QTEST_MAIN builds the application object and runs every slot of TestHistoryWindow.
QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
