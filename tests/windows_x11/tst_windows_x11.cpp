// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The Test and Records windows on a real X server, with no window manager or, when
// VELOTIP_TEST_WM names one, under it: whatever fails while they open they come up at their
// designed size with every control in place, and outside texts never change their size.
#include "AnsiText.h"
#include "Application.h"
#include "Dialogs.h"
#include "FakeMessageLoop.h"
#include "FakeRandom.h"
#include "FakeTick.h"
#include "Look.h"
#include "Random.h"
#include "Registry.h"
#include "SentenceFile.h"
#include "TextFit.h"
#include "Tick.h"
#include "Unit2.h"
#include "Unit3.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

const QString kEasyKey = QStringLiteral("Software\\Brellinwork\\Velotip\\Easy");

QStringList numbered(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Frase numero %1.").arg(i);
    return lines;
}

QByteArray linesFile(const QStringList& lines) {
    return lines.isEmpty() ? QByteArray()
                           : StringToAnsi(lines.join(QStringLiteral("\r\n")) + "\r\n");
}

// A sentence folder and a records store of the test's own, with the real message boxes: every
// box that comes up is noted with the state of the window under it, then answered with OK.
struct Setup {
    explicit Setup(const QByteArray* file) : tick(1000000u) {
        if (file) {
            QFile f(dir.filePath(QStringLiteral("txt_list.txt")));
            f.open(QIODevice::WriteOnly);
            f.write(*file);
        }
        Application().SetExeDir(dir.path());
        qputenv("VELOTIP_REGISTRY", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());
        mainForm.setProperty("SentenceCount", 5);
        Application().SetMainForm(&mainForm);
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [this] {
            if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                input && input->isVisible()) {
                owners << input->parentWidget();
                input->setTextValue(QStringLiteral("Ada"));
                input->accept();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            boxes << box->text();
            owners << box->parentWidget();
            terminationsUnderBox << loop->terminations;
            if (under)
                underSizes << under->size();
            box->button(box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok
                                                                 : QMessageBox::Yes)
                ->click();
        });
        answer.start();
    }
    ~Setup() {
        Application().SetExeDir(QString());
        Application().SetMainForm(nullptr);
        qunsetenv("VELOTIP_REGISTRY");
    }
    void store(const std::function<void(TRegistry&)>& write) {
        TRegistry r;
        r.SetRootKey(HKEY_LOCAL_MACHINE);
        r.OpenKey(kEasyKey, true);
        write(r);
    }
    // Shows the window modally, as its opener does, and runs check once the showing is over
    // and the window is on the screen with no message box over it.
    void exec(QDialog* window, const std::function<void()>& check) {
        under = window;
        bool shown = false, checked = false;
        QEventLoop modal;
        QObject::connect(window, &QDialog::finished, &modal, &QEventLoop::quit);
        QDeadlineTimer deadline(10000);
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!shown || checked)
                return;
            if (deadline.hasExpired()) {
                checked = true;
                qWarning() << "modal" << QApplication::activeModalWidget() << "visible"
                           << window->isVisible() << "exposed"
                           << (window->windowHandle() && window->windowHandle()->isExposed());
                QTest::qFail("the window never came up", __FILE__, __LINE__);
                window->done(QDialog::Rejected);
                return;
            }
            if (QApplication::activeModalWidget() != window || !window->windowHandle() ||
                !window->windowHandle()->isExposed())
                return;
            checked = true;
            // A bare X server has no window manager to activate it.
            window->activateWindow();
            if (QTest::qWaitForWindowActive(window))
                check();
            else
                QTest::qFail("the window did not become active", __FILE__, __LINE__);
            window->done(QDialog::Rejected);
        });
        poll.start();
        window->setWindowModality(Qt::ApplicationModal);
        window->show(); // the preparation and its message boxes run in here
        shown = true;
        if (window->isVisible())
            modal.exec();
        QVERIFY(checked);
    }

    QTemporaryDir dir;
    QWidget mainForm;
    QTimer answer;
    QPointer<QWidget> under;
    QStringList boxes;
    QList<QWidget*> owners; // of every box and input box, in order
    QList<QSize> underSizes;
    QList<int> terminationsUnderBox;
    ScopedSeam<TickSource, FakeTick> tick;
    ScopedSeam<RandomSource, FakeRandom> random;
    ScopedSeam<MessageLoop, FakeMessageLoop> loop;
};

// Whether the control lies wholly inside the window and is drawn.
bool inPlace(QWidget* window, QWidget* control) {
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    return control->isVisible() && window->rect().contains(inWindow);
}

// A button pressed from the keyboard, as a user tabbing to it would.
void press(QPushButton* button) {
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
}

// The whole text shows as the label's tooltip when it is cut.
QString tooltipOf(QLabel* label) {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &help);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

} // namespace

class TestWindowsX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void testWindowAfterPreparationError_data();
    void testWindowAfterPreparationError();
    void recordsWindowAfterReadError();
    void sentenceIsPlainText_data();
    void sentenceIsPlainText();
    void boxesBelongToTheirWindow();
    void windowsOfferCloseOnly();
    void sentencesShowWhole();
    void shippedSentencesShowWhole();
    void storedNamesKeepWindowSizes_data();
    void storedNamesKeepWindowSizes();
    void dialogsShowWholeTitle_data();
    void dialogsShowWholeTitle();
    void longMessageCentred();
    void mainWindowCentredWithFrame();

private:
    QSize testDesigned, recordsDesigned;
};

void TestWindowsX11::initTestCase() {
    // VELOTIP_TEST_WM names the window manager the test command started with the X server.
    if (!qEnvironmentVariable("VELOTIP_TEST_WM").isEmpty()) {
        // It announces itself on the root window as it starts, but takes windows over only
        // once it has listed those it found: the client list is the last thing it publishes.
        QVERIFY(QTest::qWaitFor(
            [] {
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                             QStringLiteral("_NET_CLIENT_LIST")});
                xprop.waitForFinished();
                const QByteArray out = xprop.readAllStandardOutput();
                return out.contains("window id") && !out.contains("not found");
            },
            20000));
    }
    // The designed sizes: the windows opened with nothing failing and no outside text.
    const QByteArray good = linesFile(numbered(6));
    {
        Setup s(&good);
        Tlabv w;
        s.exec(&w, [&] { testDesigned = w.size(); });
        QVERIFY(s.boxes.isEmpty());
    }
    {
        Setup s(nullptr);
        Ttten w;
        s.exec(&w, [&] { recordsDesigned = w.size(); });
    }
    QVERIFY(testDesigned.width() >= 441 + 16);
    QVERIFY(recordsDesigned.width() >= 395);
}

void TestWindowsX11::testWindowAfterPreparationError_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("terminations");
    QTest::newRow("missing file") << 0 << "Cannot open file" << 1;
    QTest::newRow("empty file") << 1 << "contiene 0 righe" << 0;
    QTest::newRow("too few lines") << 2 << "contiene 3 righe" << 0;
    QTest::newRow("only blank lines") << 3 << "Sono state escluse 9 righe" << 0;
    QTest::newRow("record of the wrong type") << 4 << "Record" << 0;
    QTest::newRow("level key without values") << 5 << "Failed to get data for 'Record'" << 0;
}

void TestWindowsX11::testWindowAfterPreparationError() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(int, terminations);
    const QByteArray files[] = {
        QByteArray(),           QByteArray(),
        linesFile(numbered(3)), QByteArray("\r\n   \r\n\t\r\n\r\n\r\n\r\n\r\n\r\n\r\n"),
        linesFile(numbered(6)), linesFile(numbered(6))};
    Setup s(kind == 0 ? nullptr : &files[kind]);
    if (kind == 4)
        s.store([](TRegistry& r) { r.WriteString(QStringLiteral("Record"), QStringLiteral("x")); });
    if (kind == 5)
        s.store([](TRegistry&) {});
    Tlabv w;
    s.exec(&w, [&] {
        QCOMPARE(w.size(), testDesigned);
        for (QWidget* control :
             std::initializer_list<QWidget*>{w.labView, w.txtWrite, w.GroupBox1, w.Button5,
                                             w.Button4, w.Button3, w.Button2, w.Button1})
            QVERIFY2(inPlace(&w, control), qPrintable(control->objectName()));
        // "Esci" ends the program, and so does the close box.
        const int before = s.loop->terminations;
        press(w.Button1);
        QCOMPARE(s.loop->terminations, before + 1);
        w.close();
        QCOMPARE(s.loop->terminations, before + 2);
    });
    QCOMPARE(s.boxes.size(), 1);
    QVERIFY2(s.boxes[0].contains(message), qPrintable(s.boxes[0]));
    QCOMPARE(s.terminationsUnderBox, QList<int>{0});
    QCOMPARE(s.loop->terminations, terminations + 2);
    // Under the box the window already had its size, not a bare 100 x 30.
    QCOMPARE(s.underSizes, QList<QSize>{testDesigned});
}

void TestWindowsX11::recordsWindowAfterReadError() {
    Setup s(nullptr);
    s.store([](TRegistry& r) {
        r.WriteString(QStringLiteral("Record"), QStringLiteral("<b>x</b>"));
        r.WriteString(QStringLiteral("Vname"), QString(300, QLatin1Char('W')));
    });
    Ttten w;
    s.exec(&w, [&] {
        QCOMPARE(w.size(), recordsDesigned);
        QVERIFY(inPlace(&w, w.BitBtn1));
        press(w.BitBtn1);
        QVERIFY(!w.isVisible());
    });
    QCOMPARE(s.boxes.size(), 1);
    QCOMPARE(s.underSizes, QList<QSize>{recordsDesigned});
}

void TestWindowsX11::sentenceIsPlainText_data() {
    QTest::addColumn<QString>("sentence");
    QTest::newRow("markup") << "<b>Ciao</b> mondo";
    QTest::newRow("picture") << "<img width=3000 height=3000 src=\"/usr/share/pixmaps/x.png\">";
    QTest::newRow("entity") << "a &lt; b &amp;&amp; c";
    // The widest letter, as many as one line holds; more are left out (sentencesShowWhole).
    QTest::newRow("wide, no blanks") << QString(25, QLatin1Char('W'));
}

void TestWindowsX11::sentenceIsPlainText() {
    // Typed key by key, the sentence as shown completes: what is drawn is what is compared.
    QFETCH(QString, sentence);
    QStringList lines = numbered(6);
    lines[1] = sentence;
    const QByteArray file = linesFile(lines);
    Setup s(&file);
    Tlabv w;
    s.exec(&w, [&] {
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        press(w.Button5);
        QCOMPARE(w.labView->text(), sentence);
        QCOMPARE(w.labView->textFormat(), Qt::PlainText);
        QCOMPARE(w.size(), testDesigned);
        const QString shown = ShownText(w.labView);
        if (IsTextCut(w.labView)) {
            QVERIFY(shown.endsWith(QChar(0x2026)));
            QCOMPARE(tooltipOf(w.labView), sentence);
        } else {
            QCOMPARE(shown, sentence);
        }
        QTest::keyClicks(w.txtWrite, sentence);
        QCOMPARE(w.nFilez->text(), "[ 2 / 5 ]");
        QCOMPARE(w.ErrorCount, 0);
    });
    QVERIFY(s.boxes.isEmpty());
}

// Each box and input box is the child of the window it comes from, so a compositor keeps it
// over that window: also the second of two boxes in a row, when no window is active between
// them, and the question of "Cancella Record".
void TestWindowsX11::boxesBelongToTheirWindow() {
    const QByteArray good = linesFile(numbered(6));
    Setup s(&good);
    Tlabv w;
    s.exec(&w, [&] {
        Dialogs& dialogs = Seam<Dialogs>::get();
        QCOMPARE(dialogs.InputBox(QStringLiteral("Nuovo record, migliorato di 9 caratteri."),
                                  QStringLiteral("Complimenti! Inserisci il tuo nome:"), QString()),
                 QStringLiteral("Ada"));
        QCOMPARE(dialogs.InputBox(QStringLiteral("Nuovo record, 0.00 %!"),
                                  QStringLiteral("Complimenti! Inserisci il tuo nome:"), QString()),
                 QStringLiteral("Ada"));
        press(w.Button2); // "Cancella Record", answered Yes
        dialogs.ShowMessage(QStringLiteral("messaggio"));
    });
    // Two names, the question, the report of the deletion and the message.
    QCOMPARE(s.boxes.size(), 3);
    QCOMPARE(s.owners, (QList<QWidget*>{&w, &w, &w, &w, &w}));
}

// No minimize or maximize button, whatever the platform would add by default.
void TestWindowsX11::windowsOfferCloseOnly() {
    Tlabv test;
    Ttten records;
    for (QWidget* window : std::initializer_list<QWidget*>{&test, &records}) {
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    }
}

namespace {

// A line of exactly length characters of ordinary words, ending on a letter.
QString wordsOfLength(int length) {
    static const QStringList words =
        QStringLiteral(
            "il gatto della vicina salta sul muro dietro le colline lontane mentre la pioggia cade "
            "piano sui tetti rossi del paese e qualcuno canta una vecchia canzone")
            .split(QLatin1Char(' '));
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + words[i % words.size()];
    line.truncate(length);
    while (line.endsWith(QLatin1Char(' ')))
        line[line.size() - 1] = QLatin1Char('x');
    return line;
}

} // namespace

void TestWindowsX11::sentencesShowWhole() {
    // Lines of 100 to 200 characters: the ones the window takes show whole in the sentence
    // label, drawn as a plain label draws them; the others are counted as left out.
    QStringList candidates;
    // Fewer than a Hard level needs, however many of them show whole.
    for (int length = 100; length <= 200; length += 10)
        candidates << wordsOfLength(length);
    // One word wider than the label: wrapping at blanks cannot break it.
    candidates << QString(kMaxSentenceLength, QLatin1Char('W'));
    // Alone at Hard, the lines are too few: the message counts the ones left out.
    int accepted = -1;
    {
        const QByteArray file = linesFile(candidates);
        Setup s(&file);
        s.mainForm.setProperty("SentenceCount", 15);
        Tlabv w;
        s.exec(&w, [&] { QCOMPARE(w.size(), testDesigned); });
        QCOMPARE(s.boxes.size(), 1);
        const QRegularExpression counts(QStringLiteral(
            "contiene (\\d+) righe utilizzabili.*esclus[ae] (\\d+) rig(?:a|he) che non si .*: (\\d+) "
            "che non (?:sta|stanno) per intero nel riquadro della frase\\."));
        const QRegularExpressionMatch m = counts.match(s.boxes[0]);
        QVERIFY2(m.hasMatch(), qPrintable(s.boxes[0]));
        accepted = m.captured(1).toInt();
        QCOMPARE(m.captured(2).toInt(), int(candidates.size()) - accepted);
        QCOMPARE(m.captured(3).toInt(), int(candidates.size()) - accepted);
        QVERIFY2(accepted > 0 && accepted < 15, qPrintable(s.boxes[0]));
    }
    // With short lines after them, the draw takes the lines in order: each accepted one is on
    // show in turn and is typed key by key.
    QStringList lines{QStringLiteral("Mai mostrata.")};
    lines << candidates << numbered(16);
    const QByteArray file = linesFile(lines);
    Setup s(&file);
    s.mainForm.setProperty("SentenceCount", 15);
    Tlabv w;
    s.exec(&w, [&] {
        press(w.Button5);
        // A plain label off the screen, with no fitting of its own and the colours of the
        // active window, shows what whole looks like.
        QLabel plain;
        plain.setAttribute(Qt::WA_DontShowOnScreen);
        QPalette colours = w.labView->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            colours.setColor(QPalette::Inactive, QPalette::ColorRole(role),
                             colours.color(QPalette::Active, QPalette::ColorRole(role)));
        plain.setPalette(colours);
        plain.resize(w.labView->size());
        plain.setFont(w.labView->font());
        plain.setFrameShape(w.labView->frameShape());
        plain.setAlignment(w.labView->alignment());
        plain.setWordWrap(true);
        plain.setTextFormat(Qt::PlainText);
        plain.setAutoFillBackground(true);
        plain.setBackgroundRole(w.labView->backgroundRole());
        plain.setForegroundRole(w.labView->foregroundRole());
        plain.show();
        QList<QSize> sizes;
        for (int i = 1; i <= accepted; ++i) {
            QCoreApplication::processEvents(); // the layout follows the new sentence
            const QString sentence = w.labView->text();
            QCOMPARE(sentence, w.Sentences->at(i));
            QVERIFY2(candidates.contains(sentence), qPrintable(sentence));
            QVERIFY(!IsTextCut(w.labView));
            QCOMPARE(ShownText(w.labView), sentence);
            plain.setText(sentence);
            QCOMPARE(w.labView->grab().toImage(), plain.grab().toImage());
            // The label keeps the size it was designed with, and so does the window ("Start"
            // turned into the wider "Ricomincia" is the only change the test makes to it).
            QCOMPARE(w.labView->size(), w.labView->minimumSize());
            sizes << w.size();
            QTest::keyClicks(w.txtWrite, sentence);
            QCOMPARE(w.nFilez->text(), QStringLiteral("[ %1 / 15 ]").arg(i + 1));
        }
        // After the accepted lines come the short ones: none of the others was drawn.
        QCOMPARE(w.labView->text(), QStringLiteral("Frase numero 0."));
        QCoreApplication::processEvents();
        QCOMPARE(sizes, QList<QSize>(accepted, w.size()));
        QCOMPARE(w.ErrorCount, 0);
    });
    QVERIFY(s.boxes.isEmpty());
}

void TestWindowsX11::shippedSentencesShowWhole() {
    // The list that comes with the program loses no line to the size of the sentence label.
    QFile shipped(QStringLiteral(VELOTIP_SHIPPED_SENTENCES));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray file = shipped.readAll();
    Setup s(&file);
    s.mainForm.setProperty("SentenceCount", 15);
    Tlabv w;
    s.exec(&w, [&] {
        const SentenceFile measured = ParseSentenceFile(
            file, [&](const QString& line) { return ShowsWhole(w.labView, line); });
        QCOMPARE(measured.unshown, 0);
        QCOMPARE(measured.lines, ParseSentenceFile(file).lines);
        QVERIFY(measured.lines.size() >= 16);
    });
    QVERIFY(s.boxes.isEmpty());
}

void TestWindowsX11::storedNamesKeepWindowSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownStart"); // how the shown text begins
    QTest::addColumn<int>("cut"); // 0 never, 1 always, -1 where the label's room is too small
    QTest::newRow("short") << "Anna"
                           << "Anna" << 0;
    QTest::newRow("markup") << "<b>Anna</b>"
                            << "<b>Anna</b>" << 0;
    QTest::newRow("picture") << "<img width=3000 height=3000>"
                             << "<img" << -1;
    QTest::newRow("local file") << "<img src=\"/usr/share/pixmaps/debian-logo.png\">"
                                << "<img src=" << 1;
    QTest::newRow("line breaks") << "Anna\r\nMaria\nLuisa"
                                 << "Anna Maria Luisa" << 0;
    QTest::newRow("255 characters") << QString(255, QLatin1Char('W')) << "WWW" << 1;
    QTest::newRow("10000 characters") << QString(10000, QLatin1Char('m')) << "mmm" << 1;
}

void TestWindowsX11::storedNamesKeepWindowSizes() {
    // The same stored name in the Test window's holder labels and the Records window's.
    QFETCH(QString, name);
    QFETCH(QString, shownStart);
    QFETCH(int, cut);
    const QByteArray file = linesFile(numbered(6));
    Setup s(&file);
    s.store([&](TRegistry& r) {
        r.WriteInteger(QStringLiteral("Record"), 300);
        r.WriteFloat(QStringLiteral("RateError"), 1.5);
        r.WriteString(QStringLiteral("Vname"), name);
        r.WriteString(QStringLiteral("Ename"), name);
    });
    const auto checkLabel = [&](QWidget* window, QLabel* label) {
        QCOMPARE(label->text(), name); // kept as stored
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(inPlace(window, label));
        QVERIFY(label->height() <= label->fontMetrics().height());
        const QString shown = ShownText(label);
        QVERIFY2(shown.startsWith(shownStart), qPrintable(shown));
        QVERIFY(!shown.contains(QLatin1Char('\n')));
        const bool elided = shown.endsWith(QChar(0x2026));
        if (cut >= 0)
            QCOMPARE(elided, cut == 1);
        if (!elided)
            QCOMPARE(shown, QString(name).replace("\r\n", " ").replace('\n', ' '));
        // Whatever is not shown as it is stored, the tooltip shows whole.
        QCOMPARE(IsTextCut(label), shown != name);
        QCOMPARE(tooltipOf(label), shown != name ? name : QString());
    };
    {
        Tlabv w;
        s.exec(&w, [&] {
            QCOMPARE(w.size(), testDesigned);
            checkLabel(&w, w.nomeVc);
            checkLabel(&w, w.nomeec);
        });
    }
    {
        Ttten w;
        s.exec(&w, [&] {
            QCOMPARE(w.size(), recordsDesigned);
            QVERIFY(inPlace(&w, w.BitBtn1));
            checkLabel(&w, w.eVname);
            checkLabel(&w, w.eEname);
        });
    }
    QVERIFY(s.boxes.isEmpty());
}

namespace {

// The window's frame as the X server has it: the window's place there, widened by the frame
// extents the window manager announces on it (none without a manager), whatever Qt has heard.
QRect serverFrame(QWidget* window) {
    const auto run = [&](const QString& tool, const QStringList& args) {
        QProcess p;
        p.start(tool, args);
        p.waitForFinished(10000);
        return QString::fromLatin1(p.readAllStandardOutput());
    };
    const QString id = QString::number(window->winId());
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto value = [&](const char* name) {
        const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    QRect frame(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height"));
    const QRegularExpressionMatch extents =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
    if (extents.hasMatch()) // left, right, top, bottom
        frame.adjust(-extents.captured(1).toInt(), -extents.captured(3).toInt(),
                     extents.captured(2).toInt(), extents.captured(4).toInt());
    return frame;
}

// Runs open, which shows a modal box; check runs on it once it is on the screen, and the box
// is then closed.
void onModalBox(const std::function<void()>& open, const std::function<void(QDialog*)>& check) {
    bool checked = false;
    QDeadlineTimer deadline(20000);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (checked || !box)
            return;
        const bool ready =
            box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed();
        if (!ready && !deadline.hasExpired())
            return;
        checked = true;
        if (ready)
            check(box);
        else
            QTest::qFail("the box never came up", __FILE__, __LINE__);
        box->done(QDialog::Rejected);
    });
    poll.start();
    open();
    QVERIFY(checked);
}

} // namespace

void TestWindowsX11::dialogsShowWholeTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("question"); // the Yes/No box, else the name dialog
    QTest::newRow("speed record") << QStringLiteral("Nuovo record, migliorato di 2478 caratteri.")
                                  << false;
    QTest::newRow("long speed record")
        << QStringLiteral("Nuovo record, migliorato di 2147483647 caratteri.") << false;
    QTest::newRow("error record") << QStringLiteral("Nuovo record, 12.50 %!") << false;
    QTest::newRow("deletion") << QStringLiteral("Cancella Record") << true;
}

// A title bar shows the title whole only when the box is wider than the title drawn in the
// desktop's bold title font, with the close button and the window menu's icon beside it; and
// the box offers no maximize or minimize button, which could end the program on a compositor
// that expects a maximized window to fill the screen.
void TestWindowsX11::dialogsShowWholeTitle() {
    QFETCH(QString, title);
    QFETCH(bool, question);
    const QByteArray good = linesFile(numbered(6));
    Setup s(&good);
    s.answer.stop(); // answered here, once checked
    Tlabv w;
    s.exec(&w, [&] {
        onModalBox(
            [&] {
                if (question)
                    Seam<Dialogs>::get().MessageBoxYesNo(
                        QStringLiteral("Sei sicuro di cancellare tutti i record ?"), title);
                else
                    Seam<Dialogs>::get().InputBox(
                        title, QStringLiteral("Complimenti! Inserisci il tuo nome:"), QString());
            },
            [&](QDialog* box) {
                QCOMPARE(box->windowTitle(), title);
                QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
                font.setBold(true);
                const QFontMetrics metrics(font);
                const int needed = metrics.horizontalAdvance(title) + 2 * metrics.height();
                QVERIFY2(box->width() >= needed,
                         qPrintable(QStringLiteral("%1 px for a title of %2 px")
                                        .arg(box->width())
                                        .arg(needed)));
                const Qt::WindowFlags flags = box->windowFlags();
                QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
                QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
                QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
                // The box stays on the screen.
                QVERIFY(box->screen()->availableGeometry().contains(serverFrame(box)));
            });
    });
}

// A message whose text wraps, shown over the Test window, is centred at the size it is shown
// with, frame included.
void TestWindowsX11::longMessageCentred() {
    const QString text =
        QStringLiteral("I record non sono stati aggiornati: ") +
        QStringLiteral("il file dei record e' tenuto da un altro programma. ").repeated(6);
    const QByteArray good = linesFile(numbered(6));
    Setup s(&good);
    s.answer.stop(); // answered here, once checked
    Tlabv w;
    QRect frame, area;
    const bool managed = !qEnvironmentVariable("VELOTIP_TEST_WM").isEmpty();
    const auto centred = [&](QDialog* box) {
        frame = serverFrame(box);
        if (managed && frame.size() == box->size())
            return false; // not framed yet
        area = box->screen()->availableGeometry();
        return std::abs(frame.center().x() - area.center().x()) <= 1 &&
               std::abs(frame.center().y() - area.center().y()) <= 1;
    };
    s.exec(&w, [&] {
        onModalBox([&] { Seam<Dialogs>::get().ShowMessage(text); },
                   [&](QDialog* box) {
                       QTRY_VERIFY2_WITH_TIMEOUT(centred(box),
                                                 qPrintable(QStringLiteral("box at %1,%2 %3x%4")
                                                                .arg(frame.x())
                                                                .arg(frame.y())
                                                                .arg(frame.width())
                                                                .arg(frame.height())),
                                                 20000);
                   });
    });
    QVERIFY(frame.width() < area.width() / 2); // the text wraps
}

// The Main window opens in the middle of the screen with its title bar, which a window manager
// adds only once the window is shown.
void TestWindowsX11::mainWindowCentredWithFrame() {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velotip v. 0.8"));
    window.setFixedSize(475, 217);
    OfferCloseOnly(&window);
    CentreOnScreen(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint middle = window.screen()->availableGeometry().center();
    const bool managed = !qEnvironmentVariable("VELOTIP_TEST_WM").isEmpty();
    QTRY_VERIFY_WITH_TIMEOUT(!managed || serverFrame(&window).size() != window.size(), 20000);
    QRect frame;
    QTRY_VERIFY2_WITH_TIMEOUT(
        ((frame = serverFrame(&window)).center() - middle).manhattanLength() <= 2,
        qPrintable(QStringLiteral("frame at %1,%2 %3x%4, middle %5,%6")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(middle.x())
                       .arg(middle.y())),
        20000);
}

QTEST_MAIN(TestWindowsX11)
#include "tst_windows_x11.moc"
