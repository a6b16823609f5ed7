// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Accented letters as an Italian typist types them on a real X server: through Qt's compose
// input method, with the Compose key (Menu) and the dead grave accent (AltGr+ù) of the Italian
// keyboard, pressed by xdotool. The history keeps each composed letter with its figures.
#include "TypedHistory.h"
#include <QInputMethodEvent>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int kKeyMs = 100;

bool run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    const bool ok =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return ok;
}

// Moves the test's clock kKeyMs before every key that reaches the box with text, or deletes
// in it, and before every letter the input method commits: a typist's steady pace, whatever
// number of keys a letter takes.
class KeyClock : public QObject {
public:
    explicit KeyClock(FakeTick& tick) : Tick(tick) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace)
                Tick.advance(kKeyMs);
        } else if (event->type() == QEvent::InputMethod) {
            if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
                Tick.advance(kKeyMs);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    FakeTick& Tick;
};

} // namespace

class TestHistoryCompose : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void composedLetters_data();
    void composedLetters();
};

void TestHistoryCompose::initTestCase() {
    // The Italian keyboard with its Compose key: the program is connected, so the server keeps
    // the keymap for as long as the suite runs.
    QString out;
    QVERIFY2(run(QStringLiteral("setxkbmap"),
                 {"-layout", "it", "-option", "", "-option", "compose:menu"}, &out),
             qPrintable(out));
    QVERIFY2(run(QStringLiteral("setxkbmap"), {"-query"}, &out), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("layout:\\s+it\\n"))) &&
                 out.contains(QStringLiteral("compose:menu")),
             qPrintable(out));
}

void TestHistoryCompose::composedLetters_data() {
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("keys"); // xdotool's key names, for each of the five sentences
    QTest::addColumn<QString>("figures");
    QTest::addColumn<double>("errorRate");
    QTest::newRow("dead grave") << "è à"
                                << "dead_grave e space dead_grave a"
                                << " :5/0/5/500 à:5/0/5/500 è:5/0/5/500" << 0.0;
    QTest::newRow("capital through the dead key") << "Èa"
                                                  << "dead_grave E a"
                                                  << "a:5/0/5/500 È:5/0/5/500" << 0.0;
    QTest::newRow("Compose key") << "perché"
                                 << "p e r c h Multi_key apostrophe e"
                                 << "c:5/0/5/500 e:5/0/5/500 h:5/0/5/500 p:5/0/5/500 "
                                    "r:5/0/5/500 é:5/0/5/500"
                                 << 0.0;
    // The first wrong letter of the test is no error of the test, but it turned the text wrong.
    QTest::newRow("composed wrong, BackSpace, right")
        << "è a"
        << "Multi_key apostrophe e BackSpace dead_grave e space a"
        << " :5/0/5/500 a:5/0/5/500 è:5/5/5/500" << 100.0 * 4 / 15;
    QTest::newRow("dead key on the wrong letter") << "àb"
                                                  << "dead_grave o BackSpace dead_grave a b"
                                                  << "b:5/0/5/500 à:5/5/5/500" << 100.0 * 4 / 10;
    // The letter's own key of the Italian keyboard, and a composed one after it.
    QTest::newRow("own key, then composed") << "èé"
                                            << "egrave Multi_key apostrophe e"
                                            << "è:5/0/5/500 é:5/0/5/500" << 0.0;
}

void TestHistoryCompose::composedLetters() {
    QFETCH(QString, sentence);
    QFETCH(QString, keys);
    QFETCH(QString, figures);
    QFETCH(double, errorRate);
    TestWindowFixture f(5, QStringList(6, sentence));
    QVERIFY(f.openActive());
    KeyClock clock(*f.tick);
    f.w->txtWrite->installEventFilter(&clock);
    // The five sentences in one stream of keys, no pause before the last.
    QStringList all;
    for (int i = 0; i < 5; ++i)
        all << keys.split(QLatin1Char(' '));
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + all);
    QVERIFY(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000));
    QVERIFY2(xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0,
             xdotool.readAllStandardError().constData());
    QVERIFY2(QTest::qWaitFor([&] { return f.w && f.w->Finished; }, 30000),
             qPrintable(QStringLiteral("sentence %1 on show, box \"%2\"")
                            .arg(f.w->CurrentSentence)
                            .arg(f.w->txtWrite->text())));
    QTRY_COMPARE_WITH_TIMEOUT(f.shownRecords.size(), 1, 30000);
    QCOMPARE(f.dialogs->texts("message"), QStringList());

    HistoryTest t;
    QString keyFigures;
    ReadOnlyTest(f, t, keyFigures);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(t.level, "Easy");
    QCOMPARE(t.chars, 5 * sentence.size());
    QVERIFY2(qAbs(t.errorRate - errorRate) < 1e-9, qPrintable(QString::number(t.errorRate)));
    QCOMPARE(keyFigures, figures);
}

int main(int argc, char** argv) {
    // Qt's own compose input method, as on a desktop that runs no other.
    qputenv("QT_IM_MODULE", "compose");
    QApplication app(argc, argv);
    TestHistoryCompose test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history_compose.moc"
