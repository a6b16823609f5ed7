// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "AnsiText.h"
#include "Application.h"
#include "BoundedLoad.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "Exceptions.h"
#include "FakeDialogs.h"
#include "Random.h"
#include "SentenceFile.h"
#include "SessionLocale.h"
#include "StoredRecord.h"
#include "TestWindowFixture.h"
#include "Tick.h"
#include "Unit2.h"
#include "Unit3.h"
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <sys/stat.h>

namespace {

// Every line, the last included, ends in CR LF before the text is converted to ANSI bytes. For
// example, {"a", "b"} becomes "a\r\nb\r\n", and an empty list gives just "\r\n".
QByteArray linesFile(const QStringList& lines) {
    return StringToAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Builds the test window from a file's bytes. The bytes are decoded with AnsiToString and split
// with SplitTextLines before TestWindowFixture receives them, together with 1000000u as it stands
// and whether to write the file.
struct Fixture : TestWindowFixture {
    Fixture(int sentenceCount, const QByteArray& file, bool writeFile = true)
        : TestWindowFixture(sentenceCount, SplitTextLines(AnsiToString(file)), 1000000u,
                            writeFile) {
        // open() runs in the constructor, so a preparation that fails for a missing or short file
        // has already shown its message when the test body starts. Tests that must place a file
        // first use TestWindowFixture directly and call open() themselves.
        open();
    }
    // Counts the record windows the fake recorded as shown; the tests expect 1 after a test ends
    // or after Lista record.
    int recordsShown() const { return int(shownRecords.size()); }
};

// Builds count lines from stem with %1 replaced by 0 up to count-1. For example, numbered(3) gives
// lines ending in 0, 1 and 2. Every such line begins with "Fra", which tests type as a right
// prefix of whichever line is on show.
QStringList numbered(int count, const QString& stem = QStringLiteral("Frase numero %1.")) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << stem.arg(i);
    return lines;
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which reads them with QFETCH.
class TestTestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void preparationOfMedium();
    void drawTakesEveryLineOnce();
    void drawNeverRepeatsALine();
    void startShowsFirstEntry();
    void evaluation_data();
    void evaluation();
    void workedFigures();
    void errorRateAbove100();
    void advanceToNextSentence();
    void wrongFirstKeyOfLaterSentenceCounts();
    void endOfTest_data();
    void endOfTest();
    void finishedTestIsHeld();
    void nestedKeystrokeCountsTwice();
    void restartInsideEvaluation();
    void restartMidTest();
    void restartDuringPause();
    void clockTicksAndPause();
    void tickWrapsAround();
    void pausedTickDisplay();
    void listaRecordHoldsRunningTest();
    void missingFileEndsProgram();
    void tooFewLinesLeavesOnlyClosing();
    void linkedSentenceFileNamed_data();
    void linkedSentenceFileNamed();
    void unusableSentenceFile_data();
    void unusableSentenceFile();
    void keysTypedDuringEvaluation_data();
    void keysTypedDuringEvaluation();
    void endedTestKeepsItsFigures();
    void sentenceFileAsDrawn_data();
    void sentenceFileAsDrawn();
    void escAndCloseTerminate();
    void keys_data();
    void keys();
    void startTakesTheTickBeforeTheClock();
    void firstRealTickIsAFullSecond();
    void showErrorStillOpens();
    void errorBoxText_data();
    void errorBoxText();
};

// Runs once before every other slot: a non-empty SessionLocaleProblem() fails the whole run and
// prints that same text.
void TestTestWindow::initTestCase() {
    QVERIFY2(SessionLocaleProblem().isEmpty(), qPrintable(SessionLocaleProblem()));
}

// Ten sentences from twenty lines give the "Medium" level. The window is prepared but not started,
// so the box is disabled, the clock is off, every figure shows its initial text and the generator
// has been seeded once.
void TestTestWindow::preparationOfMedium() {
    Fixture f(10, linesFile(numbered(20)));
    // The list holds one entry more than the sentence count because typing starts at entry 1 (see
    // startShowsFirstEntry), so 10 sentences need 11 entries.
    QCOMPARE(f.w->Sentences->size(), 11);
    QCOMPARE(f.w->pbar->maximum(), 10);
    QCOMPARE(f.w->pbar->value(), 0);
    QCOMPARE(f.w->nFilez->text(), "[ 1 / 10 ]");
    QCOMPARE(f.w->LevelName, "Medium");
    QCOMPARE(f.w->labView->text(), "(Premi il pulsante start)");
    QVERIFY(!f.w->txtWrite->isEnabled());
    QCOMPARE(f.w->Button5->text(), "Start");
    QCOMPARE(f.w->vres->text(), "0 chr/min");
    QCOMPARE(f.w->reco->text(), "0 chr/min");
    QCOMPARE(f.w->Label2->text(), "[ ] %");
    QCOMPARE(f.w->nomeVc->text(), "(none)");
    QCOMPARE(f.w->nomeec->text(), "(none)");
    QCOMPARE(f.random->seeds, 1);
    QVERIFY(!f.w->Timer->isActive());
    QVERIFY(f.dialogs->calls.isEmpty());
}

void TestTestWindow::drawTakesEveryLineOnce() {
    // 16 lines at Hard: the draw empties the file, each line exactly once, in drawn order.
    Fixture f(15, linesFile(numbered(16)));
    // Each pick indexes the lines still left at its turn: 3 of 16, then 0 of 15, 13 of 14, and so
    // on down to 0 of 1. Every pick is therefore in range, and the lambda's fallback to 0 never
    // applies here.
    QList<int> picks = {3, 0, 13, 5, 5, 0, 9, 1, 7, 0, 2, 4, 1, 2, 1, 0};
    // takeAt removes the picked line from those left, mirroring a draw that never offers a line
    // twice.
    auto reference = numbered(16);
    QStringList expected;
    for (int p : picks)
        expected << reference.takeAt(p);
    // picks is captured by reference and emptied as the draw consumes it; its 16 values serve
    // exactly one draw of 16 entries, the one expected after Ricomincia.
    f.random->pick = [&picks](int32_t range) {
        int p = picks.takeFirst();
        return p < range ? p : 0;
    };
    f.w->Button5Click(); // Start
    f.w->Button5Click(); // Ricomincia: a new draw with the scripted picks
    QCOMPARE(*f.w->Sentences, expected);
    QCOMPARE(QSet<QString>(expected.begin(), expected.end()).size(), 16);
}

// Makes twenty draws of 16 entries from 40 lines with the real generator. A line drawn twice would
// shrink the set of distinct entries below 16.
void TestTestWindow::drawNeverRepeatsALine() {
    Fixture f(15, linesFile(numbered(40)));
    // Installing nullptr selects the real generator. install returns the source it replaces, which
    // is kept here and put back at the end so that later tests get the fake again.
    auto real = Seam<RandomSource>::install(nullptr); // the real generator
    for (int round = 0; round < 20; ++round) {
        f.w->FormShow();
        QCOMPARE(f.w->Sentences->size(), 16);
        QCOMPARE(QSet<QString>(f.w->Sentences->begin(), f.w->Sentences->end()).size(), 16);
    }
    Seam<RandomSource>::install(std::move(real));
}

// Start with the fake's default picks shows entry 1, "Frase numero 1.", matching the file's order.
// It also enables the box, renames the button to Ricomincia and runs the clock from the current
// fake tick.
void TestTestWindow::startShowsFirstEntry() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    QCOMPARE(f.w->CurrentSentence, 1);
    QCOMPARE(f.w->labView->text(), f.w->Sentences->at(1));
    QCOMPARE(f.w->labView->text(), "Frase numero 1.");
    QVERIFY(f.w->txtWrite->isEnabled());
    QCOMPARE(f.w->Button5->text(), "Ricomincia");
    QVERIFY(f.w->Timer->isActive());
    QCOMPARE(f.w->StartTick, f.tick->now);
}

// An error counts only while armed, that is, when a wrong text follows a right one. Counting
// disarms until a right prefix returns, and an emptied box does not re-arm. The rate is errors
// over the characters of the text just judged: 1 of "Cix" gives 33.33 %, 1 of the 11 in "Ciao
// mondo!" gives 9.09 %. The written figure stays at the last right prefix, 2 after "Cixyz".
void TestTestWindow::evaluation_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("errors");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("rate");
    // The sentence on show is "Ciao mondo".
    QTest::newRow("all right") << QStringList{"C", "Ci", "Cia"} << 0 << false << "3"
                               << "0.00 %";
    QTest::newRow("right wrong wrong wrong")
        << QStringList{"C", "Ci", "Cix", "Cixy", "Cixyz"} << 1 << true << "2"
        << "33.33 %";
    // "C" re-arms after "Cx", so the second "Cx" counts again: 2 errors over 2 characters, which
    // the label caps at "100 %".
    QTest::newRow("back to a right prefix re-arms")
        << QStringList{"C", "Cx", "C", "Cx"} << 2 << true << "1"
        << "100 %";
    QTest::newRow("deleting everything does not re-arm")
        << QStringList{"C", "Cx", "", "x"} << 1 << true << "1"
        << "50.00 %";
    // A wrong first key finds the error disarmed, so it counts nothing and the rate keeps its
    // initial text "[ ] %".
    QTest::newRow("wrong first keystroke is not counted") << QStringList{"x"} << 0 << true << "0"
                                                          << "[ ] %";
    QTest::newRow("red stays red when emptied") << QStringList{"x", ""} << 0 << true << "0"
                                                << "[ ] %";
    // Case matters: "c" is not a prefix of "Ciao mondo".
    QTest::newRow("other case is wrong") << QStringList{"c"} << 0 << true << "0"
                                         << "[ ] %";
    QTest::newRow("longer than the sentence")
        << QStringList{"Ciao", "Ciao mondo!"} << 1 << true << "4"
        << "9.09 %";
    QTest::newRow("right after wrong turns black")
        << QStringList{"C", "Cx", "Ci"} << 1 << false << "2"
        << "50.00 %";
}

// Every line of the file is "Ciao mondo", so whichever line is drawn, the sentence on show is the
// one the rows assume.
void TestTestWindow::evaluation() {
    QFETCH(QStringList, typed);
    QFETCH(int, errors);
    QFETCH(bool, red);
    QFETCH(QString, written);
    QFETCH(QString, rate);
    Fixture f(5, linesFile(QStringList(6, QStringLiteral("Ciao mondo"))));
    f.w->Button5Click();
    for (const QString& t : typed)
        f.type(t);
    QCOMPARE(f.w->ErrorCount, errors);
    QCOMPARE(!f.w->Corr(), red);
    // In every row ErrorArmed ends equal to Corr(): the error is armed exactly while the box holds
    // a right prefix.
    QCOMPARE(f.w->ErrorArmed, f.w->Corr());
    QCOMPARE(f.w->WrChr->text(), written);
    QCOMPARE(f.w->atEr->text(), rate);
    // No row completes the sentence, so entry 1 stays on show.
    QCOMPARE(f.w->CurrentSentence, 1);
}

// DoneChars of 40 plus 12 right characters gives WrittenChars of 52. 30000 ms is 0.5 minutes, so
// the speed is 52 / 0.5 = 104.00 chr/min and the rate is 2 / 52 = 3.85 %.
void TestTestWindow::workedFigures() {
    Fixture f(5, linesFile(QStringList(6, QStringLiteral("Il gatto dorme sul divano."))));
    f.w->Button5Click();
    f.w->DoneChars = 40;
    f.w->ErrorCount = 2;
    f.tick->advance(30000);
    f.type(QStringLiteral("Il gatto dor")); // 12 characters, right
    QCOMPARE(f.w->WrittenChars, 52);
    QCOMPARE(f.w->ElapsedMinutes, 0.5L);
    QCOMPARE(f.w->vres->text(), "104.00 chr/min");
    QCOMPARE(f.w->atEr->text(), "3.85 %");
    QCOMPARE(f.w->WrChr->text(), "52");
    // The fake loop records three message pumps for this single typed text.
    QCOMPARE(f.loop->pumps, 3);
}

// 3 errors over the 2 characters of "Ci" make ErrorRate 150. The label caps the shown figure at
// "100 %", without decimals.
void TestTestWindow::errorRateAbove100() {
    Fixture f(5, linesFile(QStringList(6, QStringLiteral("Ciao mondo"))));
    f.w->Button5Click();
    f.w->ErrorCount = 3;
    f.type(QStringLiteral("Ci"));
    QCOMPARE(f.w->ErrorRate, 150.0L);
    QCOMPARE(f.w->atEr->text(), "100 %");
}

// done adds each shown sentence's length before that sentence is typed. After three sentences the
// bar reads 3, entry 4 is on show, the box is cleared and DoneChars equals the sum.
void TestTestWindow::advanceToNextSentence() {
    Fixture f(10, linesFile(numbered(11)));
    f.w->Button5Click();
    int done = 0;
    for (int i = 0; i < 3; ++i) {
        done += f.w->labView->text().size();
        f.typeSentence();
    }
    QCOMPARE(f.w->pbar->value(), 3);
    QCOMPARE(f.w->CurrentSentence, 4);
    QCOMPARE(f.w->labView->text(), f.w->Sentences->at(4));
    QVERIFY(f.w->txtWrite->text().isEmpty());
    QCOMPARE(f.w->nFilez->text(), "[ 4 / 10 ]");
    QCOMPARE(f.w->DoneChars, done);
    // "Fra" is a right prefix of every numbered line, so WrittenChars grows by exactly 3 on top of
    // DoneChars.
    f.type(QStringLiteral("Fra"));
    QCOMPARE(f.w->WrittenChars, done + 3);
}

// Completing a sentence leaves the error armed, unlike Start. A wrong first key of sentence 2
// therefore counts at once, where the same key on sentence 1 counts nothing.
void TestTestWindow::wrongFirstKeyOfLaterSentenceCounts() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    f.typeSentence();
    QVERIFY(f.w->ErrorArmed);
    f.type(QStringLiteral("x"));
    QCOMPARE(f.w->ErrorCount, 1);
}

void TestTestWindow::endOfTest_data() {
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<uint>("ms");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("time");
    // 167 characters in 40 s: 250.5 chr/min, halfway, to the even 250.
    QTest::newRow("250.5 to even") << QList<int>{33, 33, 33, 34, 34} << 40000u << "250 chr/min"
                                   << "Tempo impiegato: 40 sec.";
    // 100 × 4 + 103 = 503 characters in 120 s give 251.5 a minute, shown as 252, so a half goes to
    // the even neighbour on either side.
    QTest::newRow("251.5 to even")
        << QList<int>{100, 100, 100, 100, 103} << 120000u << "252 chr/min"
        << "Tempo impiegato: 120 sec.";
    // 150 characters in 59999 ms give about 150.0025, shown as 150. The seconds are cut to 59, not
    // rounded to 60.
    QTest::newRow("seconds truncated") << QList<int>{30, 30, 30, 30, 30} << 59999u << "150 chr/min"
                                       << "Tempo impiegato: 59 sec.";
}

// Entry 0, "mai mostrata", is never shown, and the five sentences follow with the row's lengths.
// The clock moves only before the last sentence, so the row's time covers the whole test.
void TestTestWindow::endOfTest() {
    QFETCH(QList<int>, lengths);
    QFETCH(uint, ms);
    QFETCH(QString, speed);
    QFETCH(QString, time);
    QStringList lines{QStringLiteral("mai mostrata")};
    // A letter of its own for each sentence, between blanks, so that it wraps in the label.
    for (int n : lengths) {
        QString line(n, QLatin1Char(' '));
        for (int i = 0; i < n; i += 2)
            line[i] = QLatin1Char('a' + lines.size());
        lines << line;
    }
    Fixture f(5, linesFile(lines));
    f.w->Button5Click();
    for (int i = 0; i < 4; ++i)
        f.typeSentence();
    f.tick->advance(ms);
    f.typeSentence();
    QCOMPARE(f.w->vres->text(), speed);
    QCOMPARE(f.w->cTemp->text(), time);
    QCOMPARE(f.w->cVel->text(), "Velocità finale: ");
    QCOMPARE(f.w->pbar->value(), 5);
    QCOMPARE(f.w->pbar->maximum(), 5);
    QVERIFY(!f.w->Timer->isActive());
    QVERIFY(f.w->Paused);
    QVERIFY(f.w->Finished);
    QVERIFY(f.w->txtWrite->text().isEmpty());
    QVERIFY(!f.w->txtWrite->isEnabled());
    QCOMPARE(f.w->labView->text(), "(Premi il pulsante ricomincia per un nuovo test)");
    QCOMPARE(f.recordsShown(), 1);
}

void TestTestWindow::finishedTestIsHeld() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    for (int i = 0; i < 5; ++i)
        f.typeSentence();
    // The final time is kept so the test can show that Pausa after the end neither restarts the
    // clock nor rewrites the time.
    const QString shown = f.w->cTemp->text();
    f.w->Button4Click(); // Pausa after the end does nothing
    QVERIFY(!f.w->Timer->isActive());
    QCOMPARE(f.w->Button4->text(), "Pausa");
    QCOMPARE(f.w->cTemp->text(), shown);
    f.w->Button5Click(); // Ricomincia gives a full new test
    QCOMPARE(f.w->cVel->text(), "Velocità attuale: ");
    QVERIFY(f.w->txtWrite->isEnabled());
    QVERIFY(!f.w->Finished);
    QCOMPARE(f.w->labView->text(), f.w->Sentences->at(1));
}

void TestTestWindow::nestedKeystrokeCountsTwice() {
    // A wrong key waiting in the queue is evaluated inside a right evaluation: the nested one
    // counts an error, the outer one re-arms and counts it again.
    Fixture f(5, linesFile(QStringList(6, QStringLiteral("Ciao mondo"))));
    f.w->Button5Click();
    f.type(QStringLiteral("C"));
    bool injected = false;
    // The hook fires on the first pump only, so exactly one nested keystroke happens. The nested
    // "Cix" is judged while "Ci" is still being evaluated.
    f.loop->onProcessMessages = [&] {
        if (!injected) {
            injected = true;
            f.type(QStringLiteral("Cix"));
        }
    };
    f.type(QStringLiteral("Ci"));
    QCOMPARE(f.w->ErrorCount, 2);
    QVERIFY(!f.w->Corr());
    QVERIFY(!f.w->ErrorArmed);
}

// Ricomincia runs inside the pump of the evaluation of "F", and that evaluation resumes over the
// reset counters. The checks require no error box, zero errors, the initial rate text, the speed
// in its two-decimal form, and an ErrorRate that stays finite with nothing written since the
// reset.
void TestTestWindow::restartInsideEvaluation() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    bool restarted = false;
    f.loop->onProcessMessages = [&] {
        if (!restarted) {
            restarted = true;
            f.w->Button5Click(); // Ricomincia while the evaluation lets messages run
        }
    };
    f.type(QStringLiteral("F"));
    QVERIFY(restarted);
    QVERIFY(f.dialogs->calls.isEmpty());
    QCOMPARE(f.w->ErrorCount, 0);
    QCOMPARE(f.w->atEr->text(), "[ ] %");
    QCOMPARE(f.w->vres->text(), "0.00 chr/min");
    QVERIFY(!std::isnan(f.w->ErrorRate));
    QVERIFY(!std::isinf(f.w->ErrorRate));
}

void TestTestWindow::restartMidTest() {
    Fixture f(10, linesFile(numbered(30)));
    f.w->Button5Click();
    for (int i = 0; i < 3; ++i)
        f.typeSentence();
    f.type(QStringLiteral("Frx"));
    f.tick->advance(5000);
    f.w->TimerTimer();
    f.random->pick = [](int32_t range) { return range - 1; }; // a different draw
    f.w->Button5Click();
    QCOMPARE(f.w->Sentences->at(1), "Frase numero 28.");
    QCOMPARE(f.w->labView->text(), "Frase numero 28.");
    QCOMPARE(f.w->nFilez->text(), "[ 1 / 10 ]");
    QCOMPARE(f.w->pbar->value(), 0);
    QCOMPARE(f.w->ErrorCount, 0);
    QCOMPARE(f.w->DoneChars, 0);
    QCOMPARE(f.w->atEr->text(), "[ ] %");
    QCOMPARE(f.w->WrChr->text(), "0");
    // After a restart the speed and time labels return to their preparation forms: "0 chr/min"
    // without decimals and the bare "Tempo trascorso:".
    QCOMPARE(f.w->vres->text(), "0 chr/min");
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso:");
    QCOMPARE(f.w->TimeOffset, 0);
    QCOMPARE(f.w->StartTick, f.tick->now);
    QVERIFY(f.w->txtWrite->text().isEmpty());
    QVERIFY(f.w->txtWrite->isEnabled());
    QVERIFY(f.w->Timer->isActive());
}

// Ricomincia also ends a pause: Paused is cleared, Pausa gets its name back, and the box and the
// clock run again.
void TestTestWindow::restartDuringPause() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    f.w->Button4Click();
    QCOMPARE(f.w->Button4->text(), "Riprendi");
    f.w->Button5Click();
    QVERIFY(f.w->txtWrite->isEnabled());
    QCOMPARE(f.w->Button4->text(), "Pausa");
    QVERIFY(f.w->Timer->isActive());
    QVERIFY(!f.w->Paused);
}

void TestTestWindow::clockTicksAndPause() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso:");
    // 1500 ms show as 1 sec because seconds are cut, while TimeOffset keeps all 1500 ms.
    f.tick->advance(1500);
    f.w->TimerTimer();
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso: 1 sec.");
    QCOMPARE(f.w->TimeOffset, 1500);

    f.w->Button4Click(); // Pausa
    QVERIFY(!f.w->Timer->isActive());
    QVERIFY(!f.w->txtWrite->isEnabled());
    QVERIFY(f.w->Paused);
    // The 30000 ms spent paused still count: 1500 + 30000 + 1000 = 32500 ms at the next tick,
    // shown as 32 sec.
    f.tick->advance(30000);
    f.w->Button4Click(); // Riprendi
    QVERIFY(f.w->Timer->isActive());
    QVERIFY(f.w->txtWrite->isEnabled());
    QCOMPARE(f.w->Button4->text(), "Pausa");
    f.tick->advance(1000);
    f.w->TimerTimer();
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso: 32 sec."); // the pause counts
    QCOMPARE(f.w->TimeOffset, 32500);

    // The live speed runs over the time since Start plus the offset of the latest tick.
    f.type(QStringLiteral("F"));
    // 32500 ms since Start plus the TimeOffset of 32500 make 65000 ms.
    QCOMPARE(f.w->ElapsedMinutes, 65000.0L / 60000.0L);
}

void TestTestWindow::tickWrapsAround() {
    Fixture f(5, linesFile(numbered(6)));
    // 0xFFFFF000 is 4096 below 2^32, so 10000 ms later the counter reads 5904. Only the unsigned
    // 32-bit difference from StartTick gives the 10000 ms that both labels and TimeOffset must
    // show.
    f.tick->now = 0xFFFFF000u;
    f.w->Button5Click();
    f.tick->advance(10000); // wraps past 2^32
    f.w->TimerTimer();
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso: 10 sec.");
    QCOMPARE(f.w->TimeOffset, 10000);
    for (int i = 0; i < 5; ++i)
        f.typeSentence();
    QCOMPARE(f.w->cTemp->text(), "Tempo impiegato: 10 sec.");
}

// With Paused set and no Start, TimerTimer shows TimeOffset plus now minus StartTick without
// storing the result. Here 5000 + 3000 − 1000 = 7000 ms, shown as 7 sec, and TimeOffset stays
// 5000. With −9000 the same sum is −7000, shown as −7 sec.
void TestTestWindow::pausedTickDisplay() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Paused = true;
    f.w->StartTick = 1000;
    f.w->TimeOffset = 5000;
    f.tick->now = 3000;
    f.w->TimerTimer();
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso: 7 sec.");
    QCOMPARE(f.w->TimeOffset, 5000);
    f.w->TimeOffset = -9000; // no reduction modulo 2^32 in this form
    f.w->TimerTimer();
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso: -7 sec.");
}

// Lista record during a test holds it like a pause without setting Paused: the clock stops, the
// box is disabled, Pausa is offered as Riprendi and the records window is shown once. Pressing
// Lista record again while held changes nothing, and Riprendi resumes the test.
void TestTestWindow::listaRecordHoldsRunningTest() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    f.w->Button3Click();
    QVERIFY(!f.w->Timer->isActive());
    QVERIFY(!f.w->txtWrite->isEnabled());
    QCOMPARE(f.w->Button4->text(), "Riprendi");
    QVERIFY(!f.w->Paused);
    QCOMPARE(f.recordsShown(), 1);
    f.w->Button3Click(); // held: nothing changes
    QCOMPARE(f.w->Button4->text(), "Riprendi");
    f.w->Button4Click();
    QVERIFY(f.w->Timer->isActive());
    QVERIFY(f.w->txtWrite->isEnabled());
}

// No file is written, so preparation shows one message naming the path, asks the loop to end once,
// and leaves no sentences, which makes the counter read "[ 0 / 0 ]".
void TestTestWindow::missingFileEndsProgram() {
    Fixture f(10, QByteArray(), false);
    const QString path = f.dir.path() + QStringLiteral("/txt_list.txt");
    QCOMPARE(f.dialogs->texts("message"), QStringList{"Cannot open file " + path});
    QCOMPARE(f.dialogs->calls.size(), 1);
    QCOMPARE(f.loop->terminations, 1);
    QVERIFY(f.w->Sentences->isEmpty());
    QCOMPARE(f.w->nFilez->text(), "[ 0 / 0 ]");
}

void TestTestWindow::tooFewLinesLeavesOnlyClosing() {
    // Nine lines cannot fill Hard, which needs 16 entries. The message names the path and both
    // counts, and only Esci and Cancella Record stay usable, with no termination requested yet.
    Fixture f(15, linesFile(numbered(9)));
    const QStringList messages = f.dialogs->texts("message");
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains(f.dir.path() + QStringLiteral("/txt_list.txt")));
    QVERIFY(messages[0].contains(QStringLiteral(" 9 ")));
    QVERIFY(messages[0].contains(QStringLiteral(" 16")));
    QVERIFY(f.dialogs->texts("error").isEmpty());
    QVERIFY(f.w->Sentences->isEmpty());
    QVERIFY(!f.w->Button5->isEnabled());
    QVERIFY(!f.w->Button4->isEnabled());
    QVERIFY(f.w->Button1->isEnabled());
    QVERIFY(f.w->Button2->isEnabled()); // deleting the records needs no sentences
    QCOMPARE(f.loop->terminations, 0);
    // The focus waits on the way out, not on "Cancella Record": Enter, pressed twice as after
    // dismissing the message, asks no question and deletes nothing.
    QVERIFY(f.openActive(false));
    QCOMPARE(QApplication::focusWidget(), f.w->Button1);
    // Answering yes would let a deletion proceed, so an empty question list shows that Enter never
    // reached Cancella Record. Each Enter on Esci adds one termination.
    f.dialogs->yesNoAnswer = Dialogs::IDYES;
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(f.dialogs->texts("question").isEmpty());
    QCOMPARE(f.loop->terminations, 2);
}

void TestTestWindow::linkedSentenceFileNamed_data() {
    QTest::addColumn<int>("lines"); // in the linked file; -1: the link leads nowhere
    QTest::newRow("edited file missing") << -1;
    QTest::newRow("edited file too short") << 4;
}

void TestTestWindow::linkedSentenceFileNamed() {
    // Installed, txt_list.txt beside the program is a link to the file the administrator
    // edits: the message names that one, never the link.
    QFETCH(int, lines);
    // The fixture is built without a file and is not opened yet, so the link can be placed before
    // open() runs the preparation.
    TestWindowFixture f(5, {}, 1000000u, false);
    QTemporaryDir etc;
    QVERIFY(etc.isValid());
    const QString edited = etc.filePath(QStringLiteral("txt_list.txt"));
    const QString link = f.dir.filePath(QStringLiteral("txt_list.txt"));
    if (lines >= 0) {
        QFile out(edited);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Writes four lines joined by CR LF, as Latin-1 and with no final line end; the message
        // must still report 4.
        out.write(numbered(lines).join(QStringLiteral("\r\n")).toLatin1());
    }
    // Makes the program's txt_list.txt a symbolic link. When lines is −1 the target was never
    // written, so the link leads nowhere.
    QVERIFY(QFile::link(edited, link));
    f.open();
    const QStringList messages = f.dialogs->texts("message");
    QCOMPARE(messages.size(), 1);
    if (lines < 0)
        QCOMPARE(messages[0], "Cannot open file " + edited);
    else
        QVERIFY2(messages[0].startsWith("Il file delle frasi " + edited + " contiene 4 righe"),
                 qPrintable(messages[0]));
    QVERIFY2(!messages[0].contains(link), qPrintable(messages[0]));
}

void TestTestWindow::unusableSentenceFile_data() {
    QTest::addColumn<QString>("kind");
    // kind selects how txt_list.txt is made unusable, and why is the reason the message must give
    // after the path.
    QTest::addColumn<QString>("why");
    QTest::newRow("fifo") << "fifo"
                          << "it is not a regular file";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "it is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    QTest::newRow("oversized") << "oversized"
                               << "it is larger than 1048576 bytes";
}

void TestTestWindow::unusableSentenceFile() {
    // Told at once, as a file that cannot be opened: the window neither waits for a writer nor
    // reads an endless device.
    QFETCH(QString, kind);
    QFETCH(QString, why);
    TestWindowFixture f(5, {}, 1000000u, false);
    const QString path = f.dir.filePath(QStringLiteral("txt_list.txt"));
    // mkfifo makes a named pipe usable only by its owner; opening it for reading would wait for a
    // writer.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Resizes the file to one byte past kMaxSentenceFileBytes.
        QVERIFY(big.resize(kMaxSentenceFileBytes + 1));
    }
    // The same load in a child with a deadline and a memory limit first: a loader that would
    // wait or read without end here fails before the window loads anything.
    const QString message = QStringLiteral("Cannot open file %1: %2").arg(path, why);
    // The bounded load names the path it is given, which is the link itself in the /dev/zero row.
    // The window below names the link's target instead, with the same reason.
    const BoundedLoadResult bounded = LoadSentenceFileBounded(path);
    QVERIFY2(bounded.finished, qPrintable(bounded.outcome));
    QCOMPARE(bounded.outcome, QStringLiteral("error ") + message);
    f.open();
    // The window names the file a link leads to.
    QCOMPARE(f.dialogs->texts("message"),
             QStringList{kind == "zero" ? QStringLiteral("Cannot open file /dev/zero: %1").arg(why)
                                        : message});
    QCOMPARE(f.dialogs->calls.size(), 1);
    QCOMPARE(f.loop->terminations, 1);
    // The failure ends the same way as a missing file: one message, one termination and no
    // sentences.
    QVERIFY(f.w->Sentences->isEmpty());
}

void TestTestWindow::sentenceFileAsDrawn_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("drawn");
    QTest::addColumn<QString>("leftOut"); // how the too-few-lines message explains, if shown
    // Five usable lines; with "zero" before them, a row yields the six entries a five-sentence
    // test needs.
    const QByteArray six = "uno\r\ndue\r\ntre\r\nquattro\r\ncinque\r\n";
    const QStringList drawn = {"zero", "uno", "due", "tre", "quattro", "cinque"};
    // Seven usable lines once the byte-order mark is dropped and "città" is decoded as UTF-8. The
    // draw takes the first six in order, so "cinque" is left out.
    QTest::newRow("utf-8 with bom")
        << QByteArray("\xEF\xBB\xBFzero\r\ncitt\xC3\xA0\r\n") + six
        << QStringList{"zero", QString::fromUtf8("città"), "uno", "due", "tre", "quattro"}
        << QString();
    // Lone CR line ends and a single-byte accented letter give the same six entries as the UTF-8
    // row.
    QTest::newRow("windows-1252") << QByteArray("zero\rcitt\xE0\r") + six
                                  << QStringList{"zero", QString::fromUtf8("città"),
                                                 "uno",  "due",
                                                 "tre",  "quattro"}
                                  << QString();
    // The untypable lines are dropped, which leaves exactly "zero" and the five lines, the six
    // entries drawn.
    QTest::newRow("untypable lines skipped")
        << QByteArray("\r\nzero\r\n  \r\na\tb\r\nnul\0x\r\n") + QByteArray(300, 'x') + "\r\n" + six
        << drawn << QString();
    // The lines are: empty, "zero", "\tuno", "due", and 300 'x' with no line end. Two stay usable
    // against the 6 needed, and the three excluded are counted by reason.
    QTest::newRow("too few once skipped")
        << QByteArray("\r\nzero\r\n\tuno\r\ndue\r\n") + QByteArray(300, 'x') << QStringList{}
        << QStringLiteral("contiene 2 righe utilizzabili, ma il livello scelto ne richiede almeno "
                          "6. Sono state escluse 3 righe che non si possono scrivere: 1 vuota, 1 "
                          "con tabulazioni o altri caratteri di controllo, 1 più lunga di %1 "
                          "caratteri.")
               .arg(kMaxSentenceLength);
    // Each count agrees with its noun.
    QTest::newRow("one usable line")
        << QByteArray("\r\nzero\r\n") << QStringList{}
        << QString::fromUtf8("contiene 1 riga utilizzabile, ma il livello scelto ne richiede "
                             "almeno 6. È stata esclusa 1 riga che non si può scrivere: 1 vuota.");
    // A single line with a tab leaves 0 usable. Zero takes the plural "righe", while the one
    // excluded line takes the singular.
    QTest::newRow("no usable line")
        << QByteArray("a\tb\r\n") << QStringList{}
        << QString::fromUtf8("contiene 0 righe utilizzabili, ma il livello scelto ne richiede "
                             "almeno 6. È stata esclusa 1 riga che non si può scrivere: 1 con "
                             "tabulazioni o altri caratteri di controllo.");
}

void TestTestWindow::sentenceFileAsDrawn() {
    // The draw takes the file's usable lines in order; the second is typed key by key.
    QFETCH(QByteArray, file);
    QFETCH(QStringList, drawn);
    QFETCH(QString, leftOut);
    TestWindowFixture f(5, {}, 1000000u, false);
    QFile out(f.dir.filePath(QStringLiteral("txt_list.txt")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    f.open();
    // A row with leftOut checks only the message. The window has no sentences to type then, so the
    // test stops here.
    if (!leftOut.isEmpty()) {
        QCOMPARE(f.dialogs->texts("message").size(), 1);
        QVERIFY2(f.dialogs->texts("message")[0].contains(leftOut),
                 qPrintable(f.dialogs->texts("message")[0]));
        return;
    }
    QVERIFY(f.dialogs->calls.isEmpty());
    QCOMPARE(*f.w->Sentences, drawn);
    QVERIFY(f.openActive());
    // Accented letters come as the key of a keyboard that has them, with their text.
    for (QChar c : drawn[1])
        QTest::sendKeyEvent(QTest::Click, f.w->txtWrite, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    // Entry 2 on show with no error means every key of drawn[1], accented letters included, was
    // judged right.
    QCOMPARE(f.w->CurrentSentence, 2);
    QCOMPARE(f.w->ErrorCount, 0);
}

namespace {

// Keys as the window system delivers them, queued behind each other: whatever the window does
// not handle at once waits in the queue, and an evaluation's message pumps handle it.
void postKeys(QWidget* box, const QString& text) {
    // Each character becomes a press and a release carrying it as text, with the key code taken
    // from its upper-case form. The events are posted rather than sent, so they wait until the
    // loop runs.
    for (QChar c : text) {
        const auto key = Qt::Key(c.toUpper().unicode());
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, c));
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, c));
    }
}
// Only a press is posted, since a line edit deletes on the press.
void postBackspace(QWidget* box) {
    QCoreApplication::postEvent(box,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier));
}

// Lets the queue run until done holds; bounded by rounds, not by time.
bool settle(const std::function<bool()>& done) {
    // Bounded by 20000 rounds of processEvents however long they take. The final done() reports
    // whether the condition was reached.
    for (int round = 0; round < 20000 && !done(); ++round)
        QCoreApplication::processEvents();
    return done();
}

} // namespace

void TestTestWindow::keysTypedDuringEvaluation_data() {
    QTest::addColumn<int>("chunk");  // keys posted at a time, 0 for a sentence at a time
    QTest::addColumn<int>("typoIn"); // the sentence typed with a wrong key mended, 0 for none
    // 1000 exceeds the at most 77 keys of a level (5 × 15 plus a typo's two), so the whole level
    // is posted at once.
    QTest::newRow("one stream") << 1000 << 0;
    QTest::newRow("sentence by sentence") << 0 << 0;
    // Sentences of 15 characters: a pair of keys ends one sentence and begins the next.
    QTest::newRow("two keys at a time") << 2 << 0;
    // typoIn 2 types a wrong "x" after the third key of sentence 2 and deletes it, for exactly one
    // error.
    QTest::newRow("one stream, a typo mended") << 1000 << 2;
    QTest::newRow("sentence by sentence, a typo mended") << 0 << 5;
}

void TestTestWindow::keysTypedDuringEvaluation() {
    // Every key waits in the queue while the evaluation of the one before lets messages run:
    // each sentence still completes and advances, the keys after it go to the next one, and
    // the figures shown at the end are those of the test and of the store.
    QFETCH(int, chunk);
    QFETCH(int, typoIn);
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    // The 60000 ms right after Start make the test last one minute, so the final speed equals the
    // characters typed: 5 × 15 = 75 here.
    f.tick->advance(60000); // one minute: the final speed is the number of characters
    QWidget* box = f.w->txtWrite;
    // The keys of the whole level, a backspace as '\b'; where each sentence ends.
    QString keys;
    // ends[i-1] is the key count after sentence i, typo keys included; it is used to post one
    // sentence's keys at a time.
    QList<int> ends;
    int total = 0;
    for (int i = 1; i <= 5; ++i) {
        const QString sentence = f.w->Sentences->at(i);
        total += sentence.size();
        // The typo sentence becomes its first three characters, 'x', a backspace, then the rest,
        // for example "Fra", "x", "\b", then "se numero …".
        keys += i == typoIn ? sentence.left(3) + QStringLiteral("x\b") + sentence.mid(3) : sentence;
        ends << keys.size();
    }
    const auto post = [&](const QString& part) {
        for (QChar c : part) {
            if (c == QLatin1Char('\b'))
                postBackspace(box);
            else
                postKeys(box, QString(c));
        }
    };
    int from = 0;
    for (int i = 1; i <= 5; ++i) {
        // Sentence by sentence: post one sentence, let the queue run until it advances or the test
        // ends, then check that the next one is shown and that the written figure equals
        // DoneChars.
        if (chunk == 0) {
            post(keys.mid(from, ends[i - 1] - from));
            from = ends[i - 1];
            QVERIFY2(settle([&] { return f.w->CurrentSentence > i || f.w->Finished; }),
                     qPrintable(QStringLiteral("sentence %1 did not advance: box \"%2\"")
                                    .arg(i)
                                    .arg(box->property("text").toString())));
            if (i < 5) {
                QCOMPARE(f.w->labView->text(), f.w->Sentences->at(i + 1));
                QCOMPARE(f.w->WrChr->text(), QString::number(f.w->DoneChars));
            }
        }
    }
    // In chunk mode each part gets 200 rounds whether or not the window has caught up, so keys
    // pile up behind evaluations still running.
    for (; chunk > 0 && from < keys.size(); from += chunk) {
        post(keys.mid(from, chunk));
        for (int round = 0; round < 200; ++round)
            QCoreApplication::processEvents();
    }
    QVERIFY2(settle([&] { return f.w->Finished; }),
             qPrintable(QStringLiteral("sentence %1 of 5 on show, box \"%2\"")
                            .arg(f.w->CurrentSentence)
                            .arg(box->property("text").toString())));
    // This condition never holds, so all 20000 rounds run. That drains any key still queued after
    // the end before the figures are checked.
    settle([] { return false; }); // whatever is left in the queue
    // The backspace mends the box, so only the typo's 'x' counts.
    QCOMPARE(f.w->ErrorCount, typoIn ? 1 : 0);
    QCOMPARE(f.w->pbar->value(), 5);
    QCOMPARE(f.w->FinalSpeed, total);
    QCOMPARE(f.w->cVel->text(), "Velocità finale: ");
    QCOMPARE(f.w->vres->text(), QStringLiteral("%1 chr/min").arg(total));
    QCOMPARE(f.w->WrChr->text(), QString::number(total));
    QCOMPARE(f.w->cTemp->text(), "Tempo impiegato: 60 sec.");
    // The stored record for the level, "Easy" for five sentences, equals the final speed.
    QCOMPARE(storedSpeedRecord(QStringLiteral("Easy")), total);
    QCOMPARE(f.recordsShown(), 1);
}

void TestTestWindow::endedTestKeepsItsFigures() {
    // The last sentence completes inside the pump of an evaluation still running: once that
    // evaluation resumes, the test has ended and its figures stay as the end left them.
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    f.tick->advance(60000);
    int total = 0;
    for (int i = 1; i <= 4; ++i) {
        total += f.w->labView->text().size();
        f.typeSentence();
    }
    const QString last = f.w->labView->text();
    total += last.size();
    bool completed = false;
    // std::exchange returns the old flag and sets it to true, so the whole last sentence is typed
    // on the first pump only.
    f.loop->onProcessMessages = [&] {
        if (!std::exchange(completed, true))
            f.type(last);
    };
    // The last sentence minus one character is a right text. Its evaluation pumps, the nested full
    // text ends the test, and the outer evaluation then resumes over a finished test.
    f.type(last.left(last.size() - 1));
    QVERIFY(completed);
    QVERIFY(f.w->Finished);
    QCOMPARE(f.w->vres->text(), QStringLiteral("%1 chr/min").arg(total));
    QCOMPARE(f.w->WrChr->text(), QString::number(total));
    QCOMPARE(f.w->WrittenChars, total);
    QCOMPARE(storedSpeedRecord(QStringLiteral("Easy")), total);
    // Nor does a text set into the ended test's box.
    f.type(QStringLiteral("Fra"));
    QCOMPARE(f.w->vres->text(), QStringLiteral("%1 chr/min").arg(total));
    QCOMPARE(f.w->WrChr->text(), QString::number(total));
    QCOMPARE(f.w->ErrorCount, 0);
}

// Escape on the window neither closes it nor ends the program. Esci and close() each add one
// termination, and only close() hides the window.
void TestTestWindow::escAndCloseTerminate() {
    Fixture f(5, linesFile(numbered(6)));
    f.w->Button5Click();
    QTest::keyClick(f.w.get(), Qt::Key_Escape);
    QVERIFY(f.w->isVisible());
    QCOMPARE(f.loop->terminations, 0);
    f.w->Button1->click();
    QCOMPARE(f.loop->terminations, 1);
    f.w->close();
    QCOMPARE(f.loop->terminations, 2);
    QVERIFY(!f.w->isVisible());
}

namespace {

// What a key changed besides the box and the counters.
struct KeyEffects {
    // Records, at construction, whether the clock runs and how many record windows, questions and
    // terminations there have been.
    explicit KeyEffects(const TestWindowFixture& f)
        : f(f), clock(f.w->Timer->isActive()), records(f.shownRecords.size()),
          questions(f.dialogs->texts("question").size()), ends(f.loop->terminations) {}
    // Lists only what changed since the snapshot, in a fixed order: clock, records window,
    // deletion question, program end. The effects column must follow that order, for example
    // {"clock stops", "records window"}.
    QStringList now() const {
        QStringList out;
        if (f.w->Timer->isActive() != clock)
            out << (clock ? "clock stops" : "clock starts");
        if (f.shownRecords.size() > records)
            out << "records window";
        if (f.dialogs->texts("question").size() > questions)
            out << "deletion asked";
        if (f.loop->terminations > ends)
            out << "program ends";
        return out;
    }
    // A reference, so the fixture must outlive this object.
    const TestWindowFixture& f;
    bool clock;
    qsizetype records, questions;
    int ends;
};

} // namespace

void TestTestWindow::keys_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("sentence");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QStringList>("effects");
    // Undo and redo use the platform's standard key bindings.
    const QKeySequence undo(QKeySequence::Undo), redo(QKeySequence::Redo);
    const QKeySequence enter(Qt::Key_Return), padEnter(Qt::KeypadModifier | Qt::Key_Enter);
    const QKeySequence ctrlEnter(Qt::ControlModifier | Qt::Key_Return), esc(Qt::Key_Escape);
    // States: "ready" (opened), "typing" (sentence 2 begun with "Fra"), "advanced" (sentence 1
    // typed, so the box was just emptied), "paused", "restarted" (the user emptied the box by
    // hand, then Ricomincia).
    QTest::newRow("undo after an advance") << "advanced"
                                           << "txtWrite" << undo << "" << 2 << 0 << QStringList{};
    // Presses undo twice in one sequence; the second press must find nothing to restore either.
    QTest::newRow("undo twice after an advance")
        << "advanced"
        << "txtWrite" << QKeySequence(undo[0], undo[0]) << "" << 2 << 0 << QStringList{};
    QTest::newRow("redo after an advance") << "advanced"
                                           << "txtWrite" << redo << "" << 2 << 0 << QStringList{};
    // The box was emptied by backspaces before Ricomincia, leaving undo history. Undo after the
    // restart must not bring "Fr" back.
    QTest::newRow("undo after a restart over an emptied box")
        << "restarted"
        << "txtWrite" << undo << "" << 1 << 0 << QStringList{};
    QTest::newRow("Enter in the box") << "typing"
                                      << "txtWrite" << enter << "Fra" << 2 << 0 << QStringList{};
    QTest::newRow("Escape in the box") << "typing"
                                       << "txtWrite" << esc << "Fra" << 2 << 0 << QStringList{};
    QTest::newRow("Enter on Start")
        << "ready"
        << "Button5" << enter << "" << 1 << 0 << QStringList{"clock starts"};
    // Escape on Start leaves the test unstarted, so no sentence is on show and CurrentSentence
    // stays 0.
    QTest::newRow("Escape on Start") << "ready"
                                     << "Button5" << esc << "" << 0 << 0 << QStringList{};
    // Ricomincia restarts at entry 1 with the box emptied. The clock was already running, so no
    // change in it is reported.
    QTest::newRow("Enter on Ricomincia") << "typing"
                                         << "Button5" << enter << "" << 1 << 0 << QStringList{};
    QTest::newRow("keypad Enter on Pausa")
        << "typing"
        << "Button4" << padEnter << "Fra" << 2 << 0 << QStringList{"clock stops"};
    QTest::newRow("Enter on Riprendi")
        << "paused"
        << "Button4" << enter << "Fra" << 2 << 0 << QStringList{"clock starts"};
    QTest::newRow("Enter on Lista record")
        << "typing"
        << "Button3" << enter << "Fra" << 2 << 0 << QStringList{"clock stops", "records window"};
    QTest::newRow("Enter on Cancella Record")
        << "typing"
        << "Button2" << enter << "Fra" << 2 << 0 << QStringList{"deletion asked"};
    // Enter on Esci ends the program, while Escape and Ctrl+Enter on it do nothing.
    QTest::newRow("Enter on Esci")
        << "typing"
        << "Button1" << enter << "Fra" << 2 << 0 << QStringList{"program ends"};
    QTest::newRow("Escape on Esci") << "typing"
                                    << "Button1" << esc << "Fra" << 2 << 0 << QStringList{};
    QTest::newRow("Ctrl+Enter on Esci")
        << "typing"
        << "Button1" << ctrlEnter << "Fra" << 2 << 0 << QStringList{};
}

void TestTestWindow::keys() {
    QFETCH(QString, state);
    QFETCH(QString, focus);
    QFETCH(QKeySequence, key);
    QFETCH(QString, box);
    QFETCH(int, sentence);
    QFETCH(int, errors);
    QFETCH(QStringList, effects);
    // Every sentence begins alike, so a sentence that came back would be a right prefix of
    // nothing but itself.
    Fixture f(5, linesFile(numbered(6)));
    // Only "ready" passes false. Every other state goes on to type into a running test.
    QVERIFY(f.openActive(state != "ready"));
    QLineEdit* edit = f.w->txtWrite;
    // Typing the whole sentence on show advances to entry 2 and empties the box, which is the
    // "advanced" state.
    if (state == "typing" || state == "advanced" || state == "paused") {
        QTest::keyClicks(edit, f.w->labView->text());
        QCOMPARE(f.w->CurrentSentence, 2);
        QVERIFY(edit->text().isEmpty());
    }
    if (state == "typing" || state == "paused")
        QTest::keyClicks(edit, QStringLiteral("Fra"));
    if (state == "paused")
        f.w->Button4->click();
    if (state == "restarted") {
        // Two backspaces empty "Fr" by hand, so undo has something it could restore when
        // Ricomincia is pressed.
        QTest::keyClicks(edit, QStringLiteral("Fr"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(edit->isUndoAvailable());
        f.w->Button5->click();
    }
    // findChild matches objectName, so the focus column names each widget by its object name.
    auto* target = f.w->findChild<QWidget*>(focus);
    QVERIFY(target && target->isEnabled());
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);

    // The snapshot is taken after the setup, so only the key's own effects are reported.
    const KeyEffects seen(f);
    QTest::keySequence(QApplication::focusWidget(), key);
    // Lets effects that the key posted run before the checks.
    QCoreApplication::processEvents();

    QCOMPARE(edit->text(), box);
    QCOMPARE(f.w->CurrentSentence, sentence);
    QCOMPARE(f.w->ErrorCount, errors);
    QCOMPARE(seen.now(), effects);
    QVERIFY(f.w->isVisible()); // only the program's end closes it
    QVERIFY(f.dialogs->texts("error").isEmpty());
}

// Start takes the tick before the clock's timer runs: the other way round the first tick
// could land a millisecond short of a full second and show 0.
void TestTestWindow::startTakesTheTickBeforeTheClock() {
    Fixture f(5, linesFile(numbered(6)));
    // The probe returns a fixed tick and logs, for each read, whether the window's timer was
    // already active. The required order shows as one read taken while the timer was still
    // stopped.
    struct ProbeTick : TickSource {
        uint32_t GetTickCount() override {
            readsWhileRunning << (timer && timer->isActive());
            return 1000000u;
        }
        QTimer* timer = nullptr;
        QList<bool> readsWhileRunning;
    };
    auto* probe = new ProbeTick;
    probe->timer = f.w->Timer;
    // install hands back the source it replaces, and the probe stays reachable through its raw
    // pointer while installed.
    auto fake = Seam<TickSource>::install(std::unique_ptr<TickSource>(probe));
    f.w->Button5Click();
    // The reads are copied while the probe is still the installed source.
    const QList<bool> reads = probe->readsWhileRunning;
    Seam<TickSource>::install(std::move(fake));
    QCOMPARE(reads, QList<bool>{false});
    QVERIFY(f.w->Timer->isActive());
    QCOMPARE(f.w->Timer->interval(), 1000);
}

// The one check against the real clock: the first tick never comes before a full second (a
// late tick under load is fine), so it never shows 0.
void TestTestWindow::firstRealTickIsAFullSecond() {
    Fixture f(5, linesFile(numbered(6)));
    // Installing nullptr selects the system's counter. The guard puts the returned source back
    // even when a check below returns early.
    auto fake = Seam<TickSource>::install(nullptr); // the system's tick counter
    const auto restore = qScopeGuard([&] { Seam<TickSource>::install(std::move(fake)); });
    // PreciseTimer keeps millisecond accuracy, which the check for at least 1000 ms relies on.
    QVERIFY(f.w->Timer->timerType() == Qt::PreciseTimer);
    QSignalSpy ticks(f.w->Timer, &QTimer::timeout);
    f.w->Button5Click();
    QCOMPARE(f.w->cTemp->text(), "Tempo trascorso:");
    // Waits up to 30 s for the first timeout, since only a late tick is allowed.
    QVERIFY(ticks.wait(30000));
    QVERIFY2(f.w->TimeOffset >= 1000, qPrintable(QString::number(f.w->TimeOffset)));
    const QString shown = f.w->cTemp->text();
    // The pattern accepts a whole number of seconds without a leading zero, so "0 sec." fails.
    QVERIFY2(QRegularExpression(QStringLiteral("^Tempo trascorso: [1-9][0-9]* sec\\.$"))
                 .match(shown)
                 .hasMatch(),
             qPrintable(shown));
}

void TestTestWindow::showErrorStillOpens() {
    // Start on a window whose preparation was cut short reports a list error, no crash.
    Fixture f(10, QByteArray(), false);
    // Preparation failed without a file, which left Start disabled; it is enabled by hand to reach
    // Start over an empty list.
    f.w->Button5->setEnabled(true);
    f.w->Button5->click();
    // The error names index 1, the first entry that Start shows.
    QCOMPARE(f.dialogs->texts("error"), QStringList{"List index out of bounds (1)"});
    QVERIFY(f.w->isVisible());
}

void TestTestWindow::errorBoxText_data() {
    // A final stop is added only when the message ends in a letter or a digit. A quote, a stop or
    // a bracket ends it as given, and an empty message stays empty.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a stop") << "Failed to get data for 'Record"
                                        << "Failed to get data for 'Record.";
    QTest::newRow("quote stays") << "Failed to get data for 'Record'"
                                 << "Failed to get data for 'Record'";
    QTest::newRow("stop stays") << "Fine."
                                << "Fine.";
    QTest::newRow("digit gets a stop") << "List index out of bounds (1"
                                       << "List index out of bounds (1.";
    QTest::newRow("bracket stays") << "(1)"
                                   << "(1)";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTestWindow::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Installs FakeDialogs for this scope only, so the text of the error box is recorded instead
    // of shown.
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    // Guarded runs the lambda and reports the thrown Exception through the error dialog.
    Guarded([&] { throw Exception(message); });
    QCOMPARE(dialogs->texts("error"), QStringList{shown});
}

// QTEST_MAIN creates the QApplication and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTestWindow)
#include "tst_testwin.moc"
