// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The clipboard against a real X server, with xclip as the other program.
#include "Application.h"
#include "Clipboard.h"
#include "ClipboardChain.h"
#include "CountingClipboard.h"
#include "Dialogs.h"
#include "FakeClipboard.h"
#include "Random.h"
#include "TestWindowFixture.h"
#include "Tick.h"
#include "Unit2.h"
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

constexpr int kTimeout = 3000;
int refusals = 0; // of the clipboard to this program, as Qt warns of them

struct Window : TestWindowFixture {
    Window() : TestWindowFixture(5, QStringList(6, QStringLiteral("Ciao mondo")), 1000u) {
        w = std::make_unique<Tlabv>();
    }
    bool open(bool start = true) { return openActive(start); }
};

} // namespace

class TestClipboardX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void copyInAnotherProgramIsUndone();
    void everyLaterCopyIsUndone();
    void copyBeforeWindowIsGoneOnActivation();
    void leftAloneAfterWindowIsDestroyed();
    void middleClickPastesNothing_data();
    void middleClickPastesNothing();
    void ownEmptyingSettles();
    void refusedEmptyingEnds();

private:
    // xclip takes the selection with text and serves it until another program takes it over;
    // then it ends.
    QProcess* copyElsewhere(const QString& text, const QString& selection = "clipboard");
    // What xclip reads from the selection; our own process answers while it waits.
    QString read(const QString& selection = "clipboard");

    std::vector<std::unique_ptr<QProcess>> copiers_;
};

void TestClipboardX11::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(),
             "xclip is needed as the other program");
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
}

void TestClipboardX11::cleanup() {
    for (auto& p : copiers_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(kTimeout);
        }
    }
    copiers_.clear();
    QCOMPARE(GetClipboardViewer(), HWND(0));
}

QProcess* TestClipboardX11::copyElsewhere(const QString& text, const QString& selection) {
    copiers_.push_back(std::make_unique<QProcess>());
    QProcess* p = copiers_.back().get();
    p->start(QStringLiteral("xclip"), {"-quiet", "-i", "-selection", selection});
    p->waitForStarted(kTimeout);
    p->write(text.toUtf8());
    p->closeWriteChannel();
    return p;
}

QString TestClipboardX11::read(const QString& selection) {
    QProcess p;
    p.start(QStringLiteral("xclip"), {"-o", "-selection", selection});
    QElapsedTimer waited;
    waited.start();
    while (!p.waitForFinished(2) && waited.elapsed() < kTimeout)
        QCoreApplication::processEvents();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestClipboardX11::copyInAnotherProgramIsUndone() {
    Window f;
    QVERIFY(f.open());
    QSignalSpy notices(QGuiApplication::clipboard(), &QClipboard::changed);
    QProcess* other = copyElsewhere(QStringLiteral("da un altro programma"));
    // Only the monitor can act: no input reaches the window meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning, kTimeout);
    QVERIFY(!notices.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(read(), QString(), kTimeout);
    QVERIFY(f.dialogs->calls.isEmpty());
}

void TestClipboardX11::everyLaterCopyIsUndone() {
    // Once emptied, the clipboard is ours with nothing on it; each later change still counts.
    Window f;
    QVERIFY(f.open());
    for (const QString& text : {QStringLiteral("uno"), QStringLiteral("due")}) {
        QProcess* other = copyElsewhere(text);
        QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning, kTimeout);
        QCOMPARE(read(), QString());
    }
    // Copied from the box itself.
    QLineEdit* box = f.w->txtWrite;
    QTest::keyClicks(box, QStringLiteral("Ciao"));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(read(), QString());
    // Selecting in the box with the mouse fills the primary selection; the next key takes it
    // off again.
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    QCOMPARE(read(QStringLiteral("primary")), QStringLiteral("Ciao"));
    QTest::keyClick(box, Qt::Key_End);
    QCOMPARE(read(QStringLiteral("primary")), QString());
    QProcess* other = copyElsewhere(QStringLiteral("tre"));
    QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning, kTimeout);
    QCOMPARE(read(), QString());
    QCOMPARE(box->text(), QStringLiteral("Ciao"));
}

void TestClipboardX11::copyBeforeWindowIsGoneOnActivation() {
    QProcess* other = copyElsewhere(QStringLiteral("copiato prima"));
    QTRY_COMPARE_WITH_TIMEOUT(read(), QStringLiteral("copiato prima"), kTimeout);
    Window f;
    QCOMPARE(read(), QStringLiteral("copiato prima")); // the window alone does not act
    QVERIFY(f.open(false));                            // the box stays disabled: activation alone
    QTRY_COMPARE_WITH_TIMEOUT(read(), QString(), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning, kTimeout);
}

void TestClipboardX11::leftAloneAfterWindowIsDestroyed() {
    {
        Window f;
        QVERIFY(f.open());
    }
    QSignalSpy notices(QGuiApplication::clipboard(), &QClipboard::changed);
    QProcess* other = copyElsewhere(QStringLiteral("copiato dopo"));
    // The change has reached this program, and nothing takes the text off.
    QTRY_VERIFY_WITH_TIMEOUT(
        notices.contains(QVariantList{QVariant::fromValue(QClipboard::Clipboard)}), kTimeout);
    QCOMPARE(read(), QStringLiteral("copiato dopo"));
    QCOMPARE(other->state(), QProcess::Running);
}

void TestClipboardX11::middleClickPastesNothing_data() {
    QTest::addColumn<bool>("failing");
    QTest::newRow("selection emptied") << false;
    QTest::newRow("clipboard kept open elsewhere") << true;
}

void TestClipboardX11::middleClickPastesNothing() {
    QFETCH(bool, failing);
    std::unique_ptr<ScopedSeam<Clipboard, FakeClipboard>> failingClipboard;
    if (failing) {
        failingClipboard = std::make_unique<ScopedSeam<Clipboard, FakeClipboard>>();
        (*failingClipboard)->failOpen = true;
    }
    Window f;
    QVERIFY(f.open());
    copyElsewhere(QStringLiteral("selezionato"), QStringLiteral("primary"));
    QTRY_COMPARE_WITH_TIMEOUT(read(QStringLiteral("primary")), QStringLiteral("selezionato"),
                              kTimeout);
    QLineEdit* box = f.w->txtWrite;
    QTest::mouseClick(f.w->windowHandle(), Qt::MiddleButton, {},
                      box->mapTo(f.w.get(), QPoint(10, 5)));
    QCoreApplication::processEvents();
    QCOMPARE(box->text(), QString());
    QCOMPARE(read(QStringLiteral("primary")), failing ? QStringLiteral("selezionato") : QString());
    // Typing goes on as before.
    QTest::keyClicks(box, QStringLiteral("Ciao"));
    QCOMPARE(box->text(), QStringLiteral("Ciao"));
}

void TestClipboardX11::ownEmptyingSettles() {
    // Here every emptying comes back as notices (one at once, one echo from the server): an
    // emptying of an empty clipboard would start them again and never end.
    ScopedSeam<Clipboard, CountingClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    QSignalSpy notices(QGuiApplication::clipboard(), &QClipboard::changed);
    const int before = clipboard->empties;
    QProcess* other = copyElsewhere(QStringLiteral("altro"));
    QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning, kTimeout);
    QTest::qWait(100);
    const int settled = clipboard->empties;
    const qsizetype settledNotices = notices.size();
    QTest::qWait(100);
    QCOMPARE(clipboard->empties, settled);
    QCOMPARE(notices.size(), settledNotices);
    QVERIFY2(settled - before <= 6, qPrintable(QString::number(settled - before)));
    QCOMPARE(read(), QString());
}

void TestClipboardX11::refusedEmptyingEnds() {
    // The server refuses the clipboard to a request older than the last change of its owner,
    // and this program's idea of the time is that of the last event it handled. Another
    // program takes the clipboard after that, and a key comes before its notice: the emptying
    // is refused, and Qt reports the refusal as a change. That report must not start another
    // emptying (it was one without end, until the stack ran out), nor may the next keys retry
    // in vain; the notice of the other program's change, once handled, empties for good.
    ScopedSeam<Clipboard, CountingClipboard> clipboard;
    Window f;
    QVERIFY(f.open());
    QLineEdit* box = f.w->txtWrite;
    // xclip takes the clipboard, waited for without handling any event of this program: it
    // tells when it has asked for the clipboard, and answers a reader once it holds it.
    const auto holdElsewhere = [](const QByteArray& text) {
        auto other = std::make_unique<QProcess>();
        other->start(QStringLiteral("xclip"), {"-verbose", "-i", "-selection", "clipboard"});
        other->waitForStarted(kTimeout);
        other->write(text);
        other->closeWriteChannel();
        QElapsedTimer waited;
        waited.start();
        QByteArray told;
        while (!told.contains("Waiting for selection requests") && waited.elapsed() < kTimeout) {
            other->waitForReadyRead(100);
            told += other->readAllStandardOutput();
        }
        QByteArray held;
        while (held != text && waited.elapsed() < 4 * kTimeout) {
            QProcess check;
            check.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
            if (!check.waitForFinished(500))
                check.kill();
            check.waitForFinished();
            held = check.readAllStandardOutput();
        }
        return std::make_pair(std::move(other), held);
    };
    // The loss of the clipboard to the first one brings this program's clock up to that
    // moment when it next reads the clipboard; the second one takes it later still.
    auto [first, firstHeld] = holdElsewhere("prima");
    QCOMPARE(firstHeld, QByteArray("prima"));
    QThread::msleep(20); // the server's clock moves on
    auto [other, held] = holdElsewhere("tenuto altrove");
    QCOMPARE(held, QByteArray("tenuto altrove"));
    refusals = 0;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.contains(QLatin1String("Cannot set X11 selection owner")))
                ++refusals;
            else
                qt_message_output(type, context, message);
        });
    const int before = clipboard->empties;
    QTest::keyClicks(box, QStringLiteral("Cia"));
    qInstallMessageHandler(previous);
    QCOMPARE(box->text(), QStringLiteral("Cia"));
    // Refused once, at the first key, and not asked again by the next ones.
    QCOMPARE(refusals, 1);
    // Each key empties twice (its press and the change of the box); the other programs'
    // notices may come in between, once each.
    QVERIFY2(clipboard->empties - before >= 6 && clipboard->empties - before <= 8,
             qPrintable(QString::number(clipboard->empties - before)));
    QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning, kTimeout);
    QCOMPARE(read(), QString());
    QTest::keyClicks(box, QStringLiteral("o"));
    QCOMPARE(box->text(), QStringLiteral("Ciao"));
}

QTEST_MAIN(TestClipboardX11)
#include "tst_clipboard_x11.moc"
