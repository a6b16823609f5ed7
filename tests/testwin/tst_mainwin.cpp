// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include "Connection.h"
#include "Dialogs.h"
#include "FakeConnectionState.h"
#include "FakeDialogs.h"
#include "FakeHttp.h"
#include "FakeShell.h"
#include "HistoryStore.h"
#include "HttpClient.h"
#include "MappedLibraries.h"
#include "ProgramInfo.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "frmAboutUnit.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each slot builds its own TfrmMain; slots that change the executable folder, the main form or
// environment variables set them back before returning.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void texts();
    void levels_data();
    void levels();
    void helpOpensBesideExecutable();
    void listaRecordShowsRecordsWindow();
    void programInfo();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void storicoKeepsTheOthersInPlace();
    void tabOrder();
    void storicoOpensHistoryOnDemand();
};

namespace {

// The program's folder for one test: twenty sentences and a records store of its own.
bool useExeDir(const QTemporaryDir& dir) {
    // Writes the sentence list "riga 0" to "riga 19" with CRLF line ends. Returns false if the
    // file cannot be created.
    QFile file(dir.filePath("txt_list.txt"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < 20; ++i)
        file.write(QByteArray("riga ") + QByteArray::number(i) + "\r\n");
    file.close();
    // Points the program at the temporary folder and its records store there. Callers must clear
    // both the folder and VELOTIP_REGISTRY afterwards.
    Application().SetExeDir(dir.path());
    qputenv("VELOTIP_REGISTRY", dir.filePath("store.sqlite3").toUtf8());
    return true;
}

} // namespace

void TestMainWindow::texts() {
    TfrmMain w;
    QCOMPARE(w.windowTitle(), "Velotip v. 0.8");
    QCOMPARE(w.Label2->text(),
             QString::fromUtf8("Benvenuti in Velotip, il programma che testa la vostra velocità "
                               "di scrittura con la tastiera. Indicate il livello di difficoltà "
                               "del test e premete \"Vai\" per iniziare."));
    QCOMPARE(w.GroupBox1->title(), "Scegli il livello");
    QCOMPARE(w.Label4->text(), "Solo 5 frasi da processare. Adatto per i principianti.");
    QCOMPARE(w.Label5->text(),
             "10 frasi da processare. Il livello consigliato per l'utente medio.");
    QCOMPARE(w.Label1->text(), "15 frasi da processare, livello adatto per un utente esperto.");
    // The medium level is checked when the window is built, and no sentence count is set yet.
    QVERIFY(w.medium->isChecked());
    QCOMPARE(w.SentenceCount, 0);
    const QStringList captions{w.BitBtn1->text(), w.Button1->text(), w.babout->text(),
                               w.Button2->text(), w.Button3->text(), w.Button4->text()};
    QCOMPARE(captions,
             (QStringList{"Vai!", "Lista record", "About...", "Esci", "Aiuto...", "Storico..."}));
}

void TestMainWindow::levels_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("progress");
    // With no click the default medium level gives 10 sentences. Clicking easy then hard leaves
    // hard checked, since the radio buttons exclude each other, giving 15.
    QTest::newRow("at once") << QStringList{} << 10 << "[ 1 / 10 ]";
    QTest::newRow("easy") << QStringList{"easy"} << 5 << "[ 1 / 5 ]";
    QTest::newRow("easy then hard") << QStringList{"easy", "hard"} << 15 << "[ 1 / 15 ]";
}

void TestMainWindow::levels() {
    QFETCH(QStringList, clicks);
    QFETCH(int, count);
    QFETCH(QString, progress);
    QTemporaryDir dir;
    QVERIFY(useExeDir(dir));
    // The fake dialogs record any message the program shows; the test requires that none was
    // shown.
    ScopedSeam<Dialogs, FakeDialogs> dialogs;

    TfrmMain w;
    Application().SetMainForm(&w);
    w.show();
    for (const QString& name : clicks)
        QTest::mouseClick(w.findChild<QRadioButton*>(name), Qt::LeftButton);
    QString seen;
    // The click below blocks inside the modal window's event loop; this single shot runs inside
    // that loop, reads the progress label and closes the window.
    QTimer::singleShot(0, [&] {
        auto* labv = qobject_cast<Tlabv*>(QApplication::activeModalWidget());
        QVERIFY(labv);
        seen = labv->nFilez->text();
        labv->done(0);
    });
    w.BitBtn1->click();
    QCOMPARE(w.SentenceCount, count);
    QCOMPARE(seen, progress);
    // No Tlabv is left as a child of the main window once it has closed.
    QVERIFY(w.findChildren<Tlabv*>().isEmpty()); // freed after its showing
    QVERIFY(dialogs->calls.isEmpty());
    Application().SetMainForm(nullptr);
    Application().SetExeDir(QString());
    qunsetenv("VELOTIP_REGISTRY");
}

void TestMainWindow::helpOpensBesideExecutable() {
    ScopedSeam<Shell, FakeShell> shell;
    // With the executable folder /opt/velotip, help must be opened from /opt/velotip/help.htm.
    Application().SetExeDir(QStringLiteral("/opt/velotip"));
    TfrmMain w;
    w.Button3->click();
    QCOMPARE(shell->calls.size(), 1);
    const auto& call = shell->calls.first();
    QCOMPARE(call.owner, nullptr);
    QCOMPARE(call.operation, "open");
    QCOMPARE(call.file, "/opt/velotip/help.htm");
    // Parameters and directory must be empty but not null strings, so a QString() passed to the
    // shell fails here.
    QVERIFY(!call.parameters.isNull() && call.parameters.isEmpty());
    QVERIFY(!call.directory.isNull() && call.directory.isEmpty());
    QCOMPARE(call.showCmd, SW_SHOW);
    Application().SetExeDir(QString());
}

void TestMainWindow::listaRecordShowsRecordsWindow() {
    QTemporaryDir dir;
    // A fresh store has no records, so the records window shows "(none)".
    qputenv("VELOTIP_REGISTRY", dir.filePath("store.sqlite3").toUtf8());
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmMain w;
    QString caption;
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        auto* records = qobject_cast<Ttten*>(QApplication::activeModalWidget());
        QVERIFY(records);
        caption = records->windowTitle();
        owner = records->parentWidget();
        QCOMPARE(records->eVrec->text(), "(none)");
        records->done(0);
    });
    w.Button1->click();
    QCOMPARE(caption, "Top Ten");
    QCOMPARE(owner, &w);
    QVERIFY(w.findChildren<Ttten*>().isEmpty()); // destroyed after it closed
    QVERIFY(dialogs->calls.isEmpty());
    qunsetenv("VELOTIP_REGISTRY");
}

// Enter on the focused button presses it, as Space does: real key events on every button the
// keyboard reaches, each noted by what it opened.
void TestMainWindow::enterPressesFocusedButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QStringList>("opened"); // modal windows, in order, and the shell's files
    QTest::addColumn<bool>("open");          // the Main window still shown afterwards
    // Return and keypad Enter are different keys; keypad Enter carries the keypad modifier.
    const QKeySequence enter(Qt::Key_Return), padEnter(Qt::KeypadModifier | Qt::Key_Enter);
    QTest::newRow("Vai!") << "BitBtn1" << enter << QStringList{"Tlabv"} << true;
    QTest::newRow("keypad Enter on Vai!") << "BitBtn1" << padEnter << QStringList{"Tlabv"} << true;
    QTest::newRow("Lista record") << "Button1" << enter << QStringList{"Ttten"} << true;
    QTest::newRow("keypad Enter on Lista record")
        << "Button1" << padEnter << QStringList{"Ttten"} << true;
    QTest::newRow("About...") << "babout" << enter << QStringList{"TfrmAbout"} << true;
    QTest::newRow("Aiuto...") << "Button3" << enter << QStringList{"shell: help.htm"} << true;
    // Esci shows the About window first; once it closes the Main window is hidden.
    QTest::newRow("Esci") << "Button2" << enter << QStringList{"TfrmAbout"} << false;
    // Shift+Enter and Enter on a level button open nothing.
    QTest::newRow("Shift+Enter on Lista record")
        << "Button1" << QKeySequence(Qt::ShiftModifier | Qt::Key_Return) << QStringList{} << true;
    QTest::newRow("a level") << "medium" << enter << QStringList{} << true;
}

void TestMainWindow::enterPressesFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(QKeySequence, key);
    QFETCH(QStringList, opened);
    QFETCH(bool, open);
    QTemporaryDir dir;
    QVERIFY(useExeDir(dir));
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<HttpService, FakeHttp> http;
    ScopedSeam<ConnectionState, FakeConnectionState> connection(true);
    // The guard restores the program state even when a check fails and returns early.
    const auto restore = qScopeGuard([] {
        Application().SetMainForm(nullptr);
        Application().SetExeDir(QString());
        qunsetenv("VELOTIP_REGISTRY");
    });

    TfrmMain w;
    Application().SetMainForm(&w);
    w.show();
    // Key events go to the focus widget only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QStringList seen;
    // With interval 0 the timer fires again in every nested modal loop. Each modal window is
    // recorded by class name in the order it opened, then rejected.
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        seen << QString::fromLatin1(modal->metaObject()->className());
        modal->done(QDialog::Rejected);
    });
    closer.start();
    auto* target = w.findChild<QWidget*>(focus);
    QVERIFY(target);
    // TabFocusReason gives focus as the keyboard would.
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);

    QTest::keySequence(target, key);
    QCoreApplication::processEvents();

    // Shell calls are appended after the modal windows, by file name only.
    for (const FakeShell::Call& call : shell->calls)
        seen << QStringLiteral("shell: ") + QFileInfo(call.file).fileName();
    QCOMPARE(seen, opened);
    QCOMPARE(w.isVisible(), open);
    QVERIFY(dialogs->calls.isEmpty());
}

// "Storico..." takes a row of its own at the bottom: every other control keeps its place and
// size, as the window lays them out without it; the window grows by that row only.
void TestMainWindow::storicoKeepsTheOthersInPlace() {
    TfrmMain w;
    const QWidgetList others{w.Label2,  w.Bevel1,  w.GroupBox1, w.easy,   w.Label4,
                             w.medium,  w.Label5,  w.hard,      w.Label1, w.BitBtn1,
                             w.Button1, w.Button3, w.babout,    w.Button2};
    // Positions are taken in window coordinates, so a change anywhere in a control's parent chain
    // shows.
    auto places = [&] {
        QList<QRect> out;
        for (QWidget* c : others)
            out << QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
        return out;
    };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QRect> with = places();
    const QSize sizeWith = w.size();
    w.Button4->hide();
    w.layout()->activate();
    QCOMPARE(places(), with);
    QCOMPARE(w.width(), sizeWith.width());
    // Hiding Button4 removes its height plus one layout spacing: with a 30 px button and 6 px
    // spacing the window is 36 px shorter.
    QCOMPARE(w.height(), sizeWith.height() - w.Button4->height() - w.layout()->spacing());
    w.Button4->show();
    w.layout()->activate();
    // Under the column of buttons, as wide.
    QCOMPARE(w.Button4->x(), w.Button2->x());
    QVERIFY(w.Button4->y() > w.Button2->geometry().bottom());
    QCOMPARE(w.Button4->width(), w.Button2->width());
}

// Tab walks the controls as before and reaches "Storico..." last.
void TestMainWindow::tabOrder() {
    TfrmMain w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.BitBtn1->setFocus();
    // Starts at Vai! and records focus after each of six Tabs. Only the checked level button takes
    // Tab focus, so medium is the one level in the order.
    QWidgetList order{QApplication::focusWidget()};
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    QCOMPARE(order, (QWidgetList{w.BitBtn1, w.medium, w.Button1, w.babout, w.Button2, w.Button3,
                                 w.Button4}));
    // A seventh Tab wraps back to Vai!.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.BitBtn1);
}

// The History window comes from its module, with the charts, only when asked for.
void TestMainWindow::storicoOpensHistoryOnDemand() {
    QTemporaryDir dir;
    // History is written under a temporary data folder; the guard unsets it when the test returns.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
    HistoryTest test;
    test.when = QDateTime::currentDateTime();
    test.level = QStringLiteral("Hard");
    test.speed = 123;
    QVERIFY(HistoryStore().Append(test, {}).ok);
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmMain w;
    w.show();
    // Neither the charts library nor the history module is loaded before Storico... is clicked.
    QCOMPARE(MappedAmong({"libQt6Charts.so", "velotip-history"}), QStringList());
    QString shown;
    QTimer closer;
    closer.setInterval(0);
    // Records the first history window only, then clicks its clear button so the question goes
    // through the fake dialogs, and closes it.
    connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !shown.isEmpty())
            return;
        shown = QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char('|') +
                modal->windowTitle() + QLatin1Char('|') +
                modal->findChild<QLabel*>(QStringLiteral("labSummary"))->text();
        // The window's question comes through the program's own dialogs.
        modal->findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
        modal->reject();
    });
    closer.start();
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    QCOMPARE(shown, "TfrmHistory|Storico|1 test; velocità 123 caratteri al minuto.");
    // After the click both are loaded into the process.
    QCOMPARE(MappedAmong({"libQt6Charts.so", "velotip-history"}),
             (QStringList{"libQt6Charts.so", "velotip-history"}));
    QCOMPARE(dialogs->texts("question"),
             QStringList{"Cancellare tutti i 1 test dello storico? Non si potranno recuperare."});
}

QTEST_MAIN(TestMainWindow)
void TestMainWindow::programInfo() {
    // Sets the application metadata that the checks below read.
    SetProgramInfo();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("velotip"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("0.8.0.0"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Brellinwork"));
    // The installed desktop entry is velotip.desktop.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("velotip"));
    // Window titles stay as they are: a display name would be added to each of them.
    QVERIFY(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName());
}

#include "tst_mainwin.moc"
