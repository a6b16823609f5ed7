// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// A whole Hard level typed by xdotool at one key a millisecond into the Test window on a real X
// server: keys come faster than the window evaluates them, as from the fastest typist.
#include "HistoryStore.h"
#include "StoredRecord.h"
#include "TestWindowFixture.h"
#include <QGuiApplication>
#include <QProcess>
#include <QProgressBar>
#include <QtTest>
#include <xcb/xcb.h>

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

// What a window manager sends when the user closes a window from its frame: WM_DELETE_WINDOW
// in a WM_PROTOCOLS client message. Sent through the X server like any other client's.
bool RequestClose(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return found;
    };
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return event.type != XCB_ATOM_NONE && event.data.data32[0] != XCB_ATOM_NONE;
}

} // namespace

class TestTypingX11 : public QObject {
    Q_OBJECT
private slots:
    void wholeHardLevel_data();
    void wholeHardLevel();
    void closeDuringBurst_data();
    void closeDuringBurst();
    void closeWhileNameAsked();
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

void TestTypingX11::closeDuringBurst_data() {
    // How far into the burst the close request comes: typed characters seen by the window.
    QTest::addColumn<int>("after");
    QTest::newRow("first sentence") << 20;
    QTest::newRow("third sentence") << 150;
}

void TestTypingX11::closeDuringBurst() {
    // A close request from the window's frame while keys still pour in ends the test at once,
    // as when the window is idle: no further sentence, no name asked, nothing stored.
    QFETCH(int, after);
    TestWindowFixture f(15, sentences());
    QVERIFY(f.openActive());
    f.tick->advance(60000);
    QString all;
    for (int i = 1; i <= 15; ++i)
        all += f.w->Sentences->at(i);
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), all});
    QVERIFY(xdotool.waitForStarted());
    // The request leaves from inside the window's own handling of the keys, once it has taken
    // `after` of them, as a window manager's would while the window is busy; it comes back
    // through the X server behind the keys already queued there.
    const auto typed = [&] { return f.w->DoneChars + int(f.w->txtWrite->text().size()); };
    bool sent = false;
    f.loop->onProcessMessages = [&] {
        if (!sent && typed() >= after)
            sent = RequestClose(f.w.get());
    };
    QVERIFY2(QTest::qWaitFor([&] { return f.loop->terminations > 0; }, 30000),
             qPrintable(QStringLiteral("still open at sentence %1, close %2")
                            .arg(f.w->CurrentSentence)
                            .arg(sent ? "sent" : "not sent")));
    const int shownAtClose = f.w->CurrentSentence;
    // The rest of the burst finds the window closed.
    QVERIFY(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000));
    QTest::qWait(200);
    QVERIFY(!f.w->isVisible());
    QCOMPARE(f.w->CurrentSentence, shownAtClose);
    QVERIFY(!f.w->Finished);
    QVERIFY(f.dialogs->texts("input").isEmpty());
    QVERIFY(f.shownRecords.isEmpty());
    QCOMPARE(storedSpeedRecord(QStringLiteral("Hard")), -1);
}

void TestTypingX11::closeWhileNameAsked() {
    // The request comes while the name of a new record is asked, in a modal box over the
    // window: the window closes all the same, and the abandoned test stores nothing.
    TestWindowFixture f(5, sentences());
    QVERIFY(f.openActive());
    f.tick->advance(60000);
    bool closedWhileAsked = false;
    f.dialogs->onInput = [&] {
        QDialog box(f.w.get());
        box.setModal(true);
        box.show();
        if (!QTest::qWaitForWindowExposed(&box) || !RequestClose(f.w.get()))
            return;
        closedWhileAsked = QTest::qWaitFor([&] { return f.loop->terminations > 0; }, 20000);
    };
    for (int i = 1; i <= 5; ++i)
        QTest::keyClicks(f.w->txtWrite, f.w->labView->text());
    QVERIFY(closedWhileAsked);
    QCOMPARE(f.loop->terminations, 1);
    QVERIFY(!f.w->isVisible());
    QCOMPARE(f.dialogs->texts("input").size(), 2); // both names were asked before storing
    QVERIFY(f.shownRecords.isEmpty());
    QCOMPARE(storedSpeedRecord(QStringLiteral("Easy")), -1);
}

QTEST_MAIN(TestTypingX11)
#include "tst_typing_x11.moc"
