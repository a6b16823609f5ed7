// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// A whole Hard level typed by xdotool at one key a millisecond into the Test window on a real X
// server: keys come faster than the window evaluates them, as from the fastest typist.
#include "HistoryStore.h"
#include "StoredRecord.h"
#include "TestWindowFixture.h"
#include <QProcess>
#include <QProgressBar>
#include <QtTest>

namespace {

// Sixteen sentences on plain keys (entry 0 is never shown), each unlike the others.
QStringList sentences() {
    QStringList lines;
    const QStringList things = {"il treno",   "la barca", "il gatto", "la pioggia",
                                "il vento",   "la luna",  "il fiume", "la strada",
                                "il bosco",   "la neve",  "il sole",  "la torre",
                                "il mercato", "la casa",  "il ponte", "la piazza"};
    for (int i = 0; i < things.size(); ++i)
        lines << QStringLiteral("%1 numero %2 passa piano davanti alla finestra.")
                     .arg(things[i])
                     .arg(i);
    return lines;
}

bool typeWithXdotool(const QString& text) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), text});
    // The window goes on handling the keys while xdotool sends them.
    return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000) &&
           xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

} // namespace

class TestTypingX11 : public QObject {
    Q_OBJECT
private slots:
    void wholeHardLevel_data();
    void wholeHardLevel();
};

void TestTypingX11::wholeHardLevel_data() {
    QTest::addColumn<bool>("oneStream");
    QTest::newRow("one stream") << true;
    QTest::newRow("sentence by sentence") << false;
}

void TestTypingX11::wholeHardLevel() {
    QFETCH(bool, oneStream);
    TestWindowFixture f(15, sentences());
    QVERIFY(f.openActive());
    f.tick->advance(60000); // one minute: the final speed is the number of characters
    QList<int> advances;
    QObject::connect(f.w->pbar, &QProgressBar::valueChanged, [&](int v) { advances << v; });
    QString all;
    int total = 0;
    for (int i = 1; i <= 15; ++i) {
        const QString sentence = f.w->Sentences->at(i);
        total += sentence.size();
        all += sentence;
        if (!oneStream)
            QVERIFY(typeWithXdotool(sentence));
    }
    if (oneStream)
        QVERIFY(typeWithXdotool(all));
    QVERIFY2(QTest::qWaitFor([&] { return f.w->Finished; }, 10000),
             qPrintable(QStringLiteral("sentence %1 of 15 on show, box \"%2\"")
                            .arg(f.w->CurrentSentence)
                            .arg(f.w->txtWrite->text())));
    QTest::qWait(100); // whatever keys were still on their way
    QList<int> every;
    for (int i = 1; i <= 15; ++i)
        every << i;
    QCOMPARE(advances, every);
    QCOMPARE(f.w->ErrorCount, 0);
    QCOMPARE(f.w->FinalSpeed, total);
    QCOMPARE(f.w->cVel->text(), "Velocità finale: ");
    QCOMPARE(f.w->vres->text(), QStringLiteral("%1 chr/min").arg(total));
    QCOMPARE(f.w->WrChr->text(), QString::number(total));
    QCOMPARE(storedSpeedRecord(QStringLiteral("Hard")), total);
    QCOMPARE(f.shownRecords.size(), 1);

    // The typist's history holds the test, each character as often as the sentences hold it,
    // each key timed once and none wrong, however fast the keys came.
    const HistoryStore history(f.dir.filePath(QStringLiteral("data/velotip/history.sqlite3")));
    std::vector<HistoryTest> tests;
    QVERIFY(HistoryStore(history).ReadTests(tests).ok);
    QCOMPARE(tests.size(), size_t(1));
    QCOMPARE(tests.front().level, "Hard");
    QCOMPARE(tests.front().chars, total);
    CharTable kept;
    QVERIFY(HistoryStore(history).ReadKeys(tests.front().id, kept).ok);
    CharTable typed;
    for (const QChar c : all) {
        ++typed[c].expected;
        ++typed[c].timed;
    }
    const auto describe = [](const CharTable& table) {
        QStringList out;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            out << QStringLiteral("%1:%2/%3/%4")
                       .arg(it.key())
                       .arg(it->expected)
                       .arg(it->wrong)
                       .arg(it->timed);
        return out.join(QLatin1Char(' '));
    };
    QCOMPARE(describe(kept), describe(typed));
}

QTEST_MAIN(TestTypingX11)
#include "tst_typing_x11.moc"
