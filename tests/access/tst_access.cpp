// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// What a screen reader gets from each window, read in-process through QAccessible: names,
// descriptions, relations, and the events that a right and a wrong keystroke send.
#include "Access.h"
#include "AccessText.h"
#include "Announcer.h"
#include "Connection.h"
#include "Deployment.h"
#include "FakeConnectionState.h"
#include "FakeDialogs.h"
#include "FakeHttp.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "HttpClient.h"
#include "OfferedRecords.h"
#include "Screen.h"
#include "Shell.h"
#include "TestWindowFixture.h"
#include "Unit1.h"
#include "frmAboutUnit.h"
#include <QAccessible>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Returns the interface a screen reader would query. NameOf and DescriptionOf use it without a
// null check, so they expect an object that findChild actually found.
QAccessibleInterface* Access(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}
// Reads the Name a screen reader gets. For the value labels this is the composed text, e.g.
// "Caratteri scritti: 4" for WrChr, not just the label's visible "4".
QString NameOf(QObject* object) {
    return Access(object)->text(QAccessible::Name);
}
QString DescriptionOf(QObject* object) {
    return Access(object)->text(QAccessible::Description);
}

// Every accessibility event, with what its object says at that moment.
struct Heard {
    QObject* object;
    QAccessible::Event type;
    QString name, description;
};
// Filled by Listen for every accessibility event in the process. The Started fixture, cleanup and
// many tests clear it, so sizes and orders cover only the steps after the clear.
QList<Heard> heard;
// Installed as the update handler in initTestCase, so every event passes through here before any
// test reads heard.
void Listen(QAccessibleEvent* event) {
    // The interface can be null. The snapshot then keeps empty name and description instead of
    // dereferencing it.
    QAccessibleInterface* iface = event->accessibleInterface();
    heard.append({event->object(), event->type(),
                  iface ? iface->text(QAccessible::Name) : QString(),
                  iface ? iface->text(QAccessible::Description) : QString()});
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // An announcement carries its own message, which is not the object's name. The message is
    // stored in the name field, and Told reads it from there.
    if (event->type() == QAccessible::Announcement)
        heard.last().name = static_cast<QAccessibleAnnouncementEvent*>(event)->message();
#endif
}
// Keeps arrival order, so tests can compare whole sequences such as an error, then "Testo
// corretto.", then a new error.
QList<Heard> HeardFrom(QObject* object, QAccessible::Event type) {
    QList<Heard> out;
    for (const Heard& h : heard)
        if (h.object == object && h.type == type)
            out << h;
    return out;
}

// Keys as a user types them; '\b' stands for Backspace.
void TypeKeys(QWidget* box, const QString& keys) {
    // One key per character, so a '\b' takes effect exactly where it stands. For example, "Il x\b"
    // sends I, l, space, x and then deletes the x.
    for (QChar c : keys) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, QString(c));
    }
}

// Lines puts this second, after "Riga zero.". The tests still expect it shown first after Start,
// followed by "Seconda frase.". It has 25 characters, which the error and spelling rows rely on.
const QString Sentence = QStringLiteral("Il treno parte alle otto.");

// Seven lines, while the fixtures ask for 5 sentences; the progress texts read "di 5".
QStringList Lines() {
    return {QStringLiteral("Riga zero."),     Sentence,
            QStringLiteral("Seconda frase."), QStringLiteral("Terza frase."),
            QStringLiteral("Quarta frase."),  QStringLiteral("Quinta frase."),
            QStringLiteral("Sesta frase.")};
}

// A Test window of the Easy level, started, with a screen reader listening.
struct Started : TestWindowFixture {
    // Opens the window and presses Button5 (start). It then clears heard, so events from opening
    // and starting don't count in the tests that use this fixture.
    Started() : TestWindowFixture(5, Lines()) {
        open();
        w->Button5Click();
        heard.clear();
    }
};

// What an announcer told since the last clear: the texts of its notification's appearances.
QStringList Told(Announcer* announcer) {
    QStringList told;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    for (const Heard& h : HeardFrom(announcer->parentWidget(), QAccessible::Announcement))
#else
    for (const Heard& h : HeardFrom(announcer, QAccessible::ObjectShow))
#endif
        told << h.name;
    return told;
}

// Presses Tab on the focused widget and returns the widget that has focus afterwards; repeated
// calls walk the tab chain one stop at a time.
QWidget* FocusAfterTab() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget();
}

} // namespace

// Each private slot is a QtTest test function, run in declaration order. A slot with a _data
// partner runs once per row, and cleanup runs after each.
class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void firstWrongPosition_data();
    void firstWrongPosition();
    void testWindowNames_data();
    void testWindowNames();
    void testWindowRelations_data();
    void testWindowRelations();
    void wrongText_data();
    void wrongText();
    void rightKeystrokeAnnouncesStatistics();
    void progressFollowsSentences();
    void endOfTestReadableBeforeNameDialogs();
    void recordsWindowNames_data();
    void recordsWindowNames();
    void aboutWindowNames_data();
    void aboutWindowNames();
    void aboutLinksByKeyboard();
    void testWindowTabOrder();
    void mainWindowTabOrderAndLevels();
    void composedNameBesideOtherChildren();
    void reviewReadsEachTextOnce_data();
    void reviewReadsEachTextOnce();
    void toldAsTyped_data();
    void toldAsTyped();
    void toldAtStartPauseAndResume();
    void resultToldBeforeNameDialogs();
    void warningToldAgainWhenKeysStop();
    void spellKey_data();
    void spellKey();
    void spelledText_data();
    void spelledText();
    void holdsToldWhereTheyHappen();
    void updateOutcomeTold_data();
    void updateOutcomeTold();
    void recordsToldOnOpening();
    void announcerShowsNothing();
    void roles_data();
    void roles();
    void tabIntoLevelsFocusesOnlyTheChosen();
};

// The handler goes in first so no event sent while waiting is lost. QTRY_VERIFY2 polls isActive
// until its timeout and fails with the given message.
void TestAccess::initTestCase() {
    QAccessible::installUpdateHandler(Listen);
    // Qt turns accessibility on once it has found the accessibility bus.
    QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: run on a D-Bus session");
}

// Runs after every test function and every data row, so one row's events never reach the next.
void TestAccess::cleanup() {
    heard.clear();
}

// Position is the 1-based index of the first character that differs, and 0 when typed is a prefix
// of sentence. "abx" against "abc" gives 3, and "abcd" gives 4 because a key past the end is
// wrong. Case and accents count: "perché" against "perche" gives 6.
void TestAccess::firstWrongPosition_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<int>("position");
    QTest::newRow("nothing typed") << ""
                                   << "abc" << 0;
    QTest::newRow("right prefix") << "ab"
                                  << "abc" << 0;
    QTest::newRow("whole sentence") << "abc"
                                    << "abc" << 0;
    QTest::newRow("last wrong") << "abx"
                                << "abc" << 3;
    QTest::newRow("first wrong") << "xbc"
                                 << "abc" << 1;
    QTest::newRow("wrong, then right again") << "axc"
                                             << "abc" << 2;
    QTest::newRow("one past the end") << "abcd"
                                      << "abc" << 4;
    QTest::newRow("empty sentence") << "a"
                                    << "" << 1;
    QTest::newRow("other case") << "Abc"
                                << "abc" << 1;
    QTest::newRow("accent") << QStringLiteral("perché") << QStringLiteral("perche") << 6;
}

void TestAccess::firstWrongPosition() {
    QFETCH(QString, typed);
    QFETCH(QString, sentence);
    QFETCH(int, position);
    QCOMPARE(FirstWrongPosition(typed, sentence), position);
    // A position of 0 gives an empty description, so a right text clears it; any other position
    // gives "Errore dal carattere N".
    QCOMPARE(WrongTextDescription(position),
             position ? QStringLiteral("Errore dal carattere %1").arg(position) : QString());
}

// After 30 s and the four right keys "Il t", 4 characters over half a minute give 8.00 chr/min.
// Progress is 1 of 5, and no record exists, so holders read "(none)".
void TestAccess::testWindowNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Four right characters in 30 seconds, no error yet, no records.
    QTest::newRow("box") << "txtWrite"
                         << "Scrivi il testo:"
                         << "";
    QTest::newRow("sentence") << "labView" << Sentence << "Testo da copiare";
    QTest::newRow("speed") << "vres" << QStringLiteral("Velocità attuale: 8.00 chr/min") << "";
    QTest::newRow("written") << "WrChr"
                             << "Caratteri scritti: 4"
                             << "";
    QTest::newRow("error rate") << "atEr"
                                << "Percentuale attuale errori: 0.00 %"
                                << "";
    QTest::newRow("progress text") << "nFilez"
                                   << "Frasi processate: 1 di 5"
                                   << "";
    QTest::newRow("progress bar") << "pbar"
                                  << "Frase 1 di 5"
                                  << "";
    QTest::newRow("clock") << "cTemp"
                           << "Tempo trascorso:"
                           << "";
    QTest::newRow("speed record") << "reco"
                                  << "Record: 0 chr/min, nome: (none)"
                                  << "";
    QTest::newRow("speed holder") << "nomeVc"
                                  << "Record, nome: (none)"
                                  << "";
    QTest::newRow("error record") << "Label2"
                                  << "Percentuale minima di errori: [ ] %, nome: (none)"
                                  << "";
    QTest::newRow("error holder") << "nomeec"
                                  << "Percentuale minima di errori, nome: (none)"
                                  << "";
    QTest::newRow("start") << "Button5"
                           << "Ricomincia"
                           << "";
}

void TestAccess::testWindowNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    Started f;
    // The clock moves on before the keys, so the speed is computed over 30000 ms.
    f.tick->advance(30000);
    QTest::keyClicks(f.w->txtWrite, QStringLiteral("Il t"));
    QObject* w = f.w->findChild<QObject*>(control);
    QVERIFY(w);
    QCOMPARE(NameOf(w), name);
    QCOMPARE(DescriptionOf(w), description);
}

// Each value control is labelled by its caption; each record holder is labelled by its record
// value, as nomeVc by reco.
void TestAccess::testWindowRelations_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    QTest::newRow("box") << "txtWrite"
                         << "Label1";
    QTest::newRow("speed") << "vres"
                           << "cVel";
    QTest::newRow("written") << "WrChr"
                             << "Label3";
    QTest::newRow("error rate") << "atEr"
                                << "Label4";
    QTest::newRow("progress text") << "nFilez"
                                   << "cFr";
    QTest::newRow("speed record") << "reco"
                                  << "recoc";
    QTest::newRow("speed holder") << "nomeVc"
                                  << "reco";
    QTest::newRow("error record") << "Label2"
                                  << "erMin";
    QTest::newRow("error holder") << "nomeec"
                                  << "Label2";
}

void TestAccess::testWindowRelations() {
    QFETCH(QString, control);
    QFETCH(QString, caption);
    Started f;
    // Both controls must exist and have interfaces before relations are read.
    QAccessibleInterface* value = Access(f.w->findChild<QObject*>(control));
    QAccessibleInterface* label = Access(f.w->findChild<QObject*>(caption));
    QVERIFY(value && label);
    // The caption comes first; the statistics group may follow, as Qt adds it.
    const auto labelledBy = value->relations(QAccessible::Label);
    QVERIFY(!labelledBy.isEmpty());
    QCOMPARE(labelledBy[0].first->object(), label->object());
    // Any Label relation past the first must be the statistics group box GroupBox1.
    for (const auto& other : labelledBy.mid(1))
        QCOMPARE(other.first->object(), f.w->GroupBox1);
    // The inverse relation must point back to this value alone, so a caption never labels two
    // controls.
    const auto labels = label->relations(QAccessible::Labelled);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0].first->object(), value->object());
}

// One DescriptionChanged event is sent per change of state, not per key: "Il xyz" sends only the
// first error. In "Il x\b\bZ" the first Backspace gives "Il ", right, so an empty description. The
// second gives "Il", unchanged and silent. Z makes "IlZ", wrong from 3.
void TestAccess::wrongText_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("description");
    // What each DescriptionChanged event found the box saying, in order.
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("right") << "Il t"
                           << "" << QStringList{};
    QTest::newRow("wrong") << "Il x"
                           << "Errore dal carattere 4" << QStringList{"Errore dal carattere 4"};
    QTest::newRow("more wrong keys")
        << "Il xyz"
        << "Errore dal carattere 4" << QStringList{"Errore dal carattere 4"};
    QTest::newRow("first key wrong")
        << "i"
        << "Errore dal carattere 1" << QStringList{"Errore dal carattere 1"};
    QTest::newRow("back to right") << "Il x\b"
                                   << "" << QStringList{"Errore dal carattere 4", ""};
    QTest::newRow("wrong earlier")
        << "Il x\b\bZ"
        << "Errore dal carattere 3"
        << QStringList{"Errore dal carattere 4", "", "Errore dal carattere 3"};
    QTest::newRow("wrong, all deleted") << "ix\b\b"
                                        << "" << QStringList{"Errore dal carattere 1", ""};
    // The first 24 characters are right and the final full stop becomes "!", so the error starts
    // at Sentence.size(), which is 25.
    QTest::newRow("last character wrong")
        << Sentence.chopped(1) + "!"
        << QStringLiteral("Errore dal carattere %1").arg(Sentence.size())
        << QStringList{QStringLiteral("Errore dal carattere %1").arg(Sentence.size())};
}

void TestAccess::wrongText() {
    QFETCH(QString, keys);
    QFETCH(QString, description);
    QFETCH(QStringList, announced);
    Started f;
    TypeKeys(f.w->txtWrite, keys);
    // The widget's own property and what the interface reports must agree.
    QCOMPARE(f.w->txtWrite->accessibleDescription(), description);
    QCOMPARE(DescriptionOf(f.w->txtWrite), description);
    QStringList got;
    for (const Heard& h : HeardFrom(f.w->txtWrite, QAccessible::DescriptionChanged))
        got << h.description;
    QCOMPARE(got, announced);
    // The name stays the label's whatever the text.
    QCOMPARE(NameOf(f.w->txtWrite), QStringLiteral("Scrivi il testo:"));
    // A fully right row must be black and a row ending wrong must be red. Rows that end right
    // after an error have no colour check.
    if (keys == QLatin1String("Il t"))
        QCOMPARE(f.w->txtWrite->palette().color(QPalette::Text), QColor(Qt::black));
    else if (!description.isEmpty())
        QCOMPARE(f.w->txtWrite->palette().color(QPalette::Text), QColor(Qt::red));
}

// Two right characters 60000 ms after start give 2.00 chr/min and a 0.00 % error rate.
void TestAccess::rightKeystrokeAnnouncesStatistics() {
    Started f;
    f.tick->advance(60000);
    QTest::keyClicks(f.w->txtWrite, QStringLiteral("Il"));
    // Each statistic that changed told the listener, with its caption in the name.
    const auto written = HeardFrom(f.w->WrChr, QAccessible::NameChanged);
    QVERIFY(!written.isEmpty());
    QCOMPARE(written.last().name, QStringLiteral("Caratteri scritti: 2"));
    const auto speed = HeardFrom(f.w->vres, QAccessible::NameChanged);
    QVERIFY(!speed.isEmpty());
    QCOMPARE(speed.last().name, QStringLiteral("Velocità attuale: 2.00 chr/min"));
    const auto rate = HeardFrom(f.w->atEr, QAccessible::NameChanged);
    QVERIFY(!rate.isEmpty());
    QCOMPARE(rate.last().name, QStringLiteral("Percentuale attuale errori: 0.00 %"));
    QVERIFY(HeardFrom(f.w->txtWrite, QAccessible::DescriptionChanged).isEmpty());

    // A wrong keystroke after a right one counts an error: the rate says so.
    heard.clear();
    // The wrong x is one error over three keystrokes, giving 33.33 %. The written count doesn't
    // move, so WrChr sends no NameChanged.
    QTest::keyClicks(f.w->txtWrite, QStringLiteral("x"));
    QCOMPARE(HeardFrom(f.w->txtWrite, QAccessible::DescriptionChanged).size(), 1);
    QCOMPARE(NameOf(f.w->atEr), QStringLiteral("Percentuale attuale errori: 33.33 %"));
    QVERIFY(HeardFrom(f.w->WrChr, QAccessible::NameChanged).isEmpty());
}

void TestAccess::progressFollowsSentences() {
    Started f;
    // Completing the first sentence moves progress, label and sentence on to the second, and
    // leaves the box without an error description.
    QTest::keyClicks(f.w->txtWrite, Sentence);
    QCOMPARE(NameOf(f.w->pbar), QStringLiteral("Frase 2 di 5"));
    QCOMPARE(NameOf(f.w->nFilez), QStringLiteral("Frasi processate: 2 di 5"));
    QCOMPARE(NameOf(f.w->labView), QStringLiteral("Seconda frase."));
    QCOMPARE(DescriptionOf(f.w->txtWrite), QString());
    QVERIFY(!HeardFrom(f.w->pbar, QAccessible::NameChanged).isEmpty());
}

// Checks the final time and speed are both present and sent as NameChanged before the first name
// dialog appears.
void TestAccess::endOfTestReadableBeforeNameDialogs() {
    Started f;
    QStringList atDialog;
    // The first answer names the speed record holder and the second the error record holder, as
    // the checks on reco and nomeec show.
    f.dialogs->inputAnswers = QStringList{QStringLiteral("Ada"), QStringLiteral("Bea")};
    f.dialogs->onInput = [&] {
        // onInput runs for each dialog; this guard keeps only what was present at the first.
        if (!atDialog.isEmpty())
            return;
        atDialog << NameOf(f.w->cTemp) << NameOf(f.w->vres);
        // Told, not only there to be found.
        for (QLabel* label : {f.w->cTemp, f.w->vres}) {
            const auto told = HeardFrom(label, QAccessible::NameChanged);
            atDialog << (told.isEmpty() ? QString() : told.last().name);
        }
    };
    int chars = 0;
    for (int i = 0; i < 5; ++i) {
        const QString sentence = f.w->labView->text();
        chars += sentence.size();
        // The clock moves 60000 ms only before the last sentence, so the whole test takes 60 s.
        // The final speed in characters per minute then equals chars.
        if (i == 4)
            f.tick->advance(60000);
        QTest::keyClicks(f.w->txtWrite, sentence);
    }
    const QString speed = QStringLiteral("Velocità finale: %1 chr/min").arg(chars);
    QCOMPARE(atDialog,
             (QStringList{"Tempo impiegato: 60 sec.", speed, "Tempo impiegato: 60 sec.", speed}));
    QCOMPARE(NameOf(f.w->reco), QStringLiteral("Record: %1 chr/min, nome: Ada").arg(chars));
    QCOMPARE(NameOf(f.w->nomeec), QStringLiteral("Percentuale minima di errori, nome: Bea"));
}

// Caption names the control that this one is Labelled to, e.g. eVrec labels eVname. An empty
// caption skips the check. Stored 2.5 reads "2.50 %", and a level without records reads "(none)".
void TestAccess::recordsWindowNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("easy speed") << "eVrec"
                                << QStringLiteral(
                                       "Easy, Record di velocità: 312 chr/min, nome: Ada")
                                << "eVname";
    QTest::newRow("easy speed holder")
        << "eVname" << QStringLiteral("Easy, Record di velocità, nome: Ada") << "";
    QTest::newRow("easy rate") << "eErec"
                               << "Easy, Record percentuale di errori: 2.50 %, nome: Bea"
                               << "eEname";
    QTest::newRow("easy rate holder") << "eEname"
                                      << "Easy, Record percentuale di errori, nome: Bea"
                                      << "";
    QTest::newRow("medium, no records")
        << "mVrec" << QStringLiteral("Medium, Record di velocità: (none), nome: (none)")
        << "mVname";
    QTest::newRow("hard rate, no records")
        << "hErec"
        << "Hard, Record percentuale di errori: (none), nome: (none)"
        << "hEname";
    QTest::newRow("close") << "BitBtn1"
                           << "Chiudi"
                           << "";
}

void TestAccess::recordsWindowNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    // The store lives in a temporary directory, pointed to by VELOTIP_REGISTRY. It is unset right
    // after FormShow has read it, so later tests don't see it.
    QTemporaryDir dir;
    qputenv("VELOTIP_REGISTRY", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());
    // Records exist only for Easy; Medium and Hard rows read as empty.
    offerWhole(QStringLiteral("Easy"), 312, 2.5, QStringLiteral("Ada"), QStringLiteral("Bea"));
    Ttten records;
    records.FormShow();
    qunsetenv("VELOTIP_REGISTRY");
    QObject* w = records.findChild<QObject*>(control);
    QVERIFY(w);
    QCOMPARE(NameOf(w), name);
    if (!caption.isEmpty()) {
        // The holder is read as belonging to its record.
        const auto labels = Access(w)->relations(QAccessible::Labelled);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].first->object()->objectName(), caption);
    }
}

void TestAccess::aboutWindowNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Deployment constants are const char*, decoded as UTF-8 to build the expected names.
    const auto dep = [](const char* v) { return QString::fromUtf8(v); };
    QTest::newRow("product page picture")
        << "immagine"
        << "Pagina web del programma"
        << "Visita la pagina web del programma per eventuali aggiornamenti e/o informazioni!";
    QTest::newRow("logo") << "Image2"
                          << "Logo del programma"
                          << "";
    QTest::newRow("contribution picture") << "Image3"
                                          << "Contributo"
                                          << "";
    QTest::newRow("mail link") << "XKLabel1"
                               << QStringLiteral("Posta dell'autore: ") +
                                      dep(Deployment::ContactMail)
                               << "";
    QTest::newRow("web link") << "XKLabel2"
                              << QStringLiteral("Sito web dell'autore: ") +
                                     dep(Deployment::MakerHost)
                              << "";
    QTest::newRow("beta tester link")
        << "lab" << QStringLiteral("Sito web del beta tester: ") + dep(Deployment::BetaHost) << "";
    QTest::newRow("contribution")
        << "Panel1"
        << "Manda un piccolo contributo all'autore! Aiutalo e supportalo nello sviluppo di "
           "nuovi e migliori software!"
        << "(Fai click qui per sapere come)";
    QTest::newRow("author") << "Label10"
                            << QStringLiteral("Ideato e realizzato da: ") +
                                   dep(Deployment::AuthorName)
                            << "";
    QTest::newRow("status") << "check"
                            << "Aggiornamenti: Status: disconnesso."
                            << "";
}

void TestAccess::aboutWindowNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    // With the connection seam false, the status row expects "disconnesso".
    ScopedSeam<ConnectionState, FakeConnectionState> connection(false);
    ScopedSeam<Screen, FakeScreen> screen;
    TfrmAbout about;
    QObject* w = about.findChild<QObject*>(control);
    QVERIFY(w);
    QCOMPARE(NameOf(w), name);
    QCOMPARE(DescriptionOf(w), description);
}

// Focus starts on cmdUpgrades. Seven Tabs run through the other stops and return to it.
void TestAccess::aboutLinksByKeyboard() {
    ScopedSeam<ConnectionState, FakeConnectionState> connection(true);
    ScopedSeam<HttpService, FakeHttp> http;
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen;
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    TfrmAbout about;
    about.ProgramTitle = QStringLiteral("Velotip 0.8");
    about.ProductPageURL = MakerProductPageURL();
    about.show();
    about.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    // The window must be active before Tab is sent, otherwise keyClick would not move focus
    // through it.
    QCOMPARE(QApplication::focusWidget(), about.cmdUpgrades);

    // The buttons first, as designed, then the links in reading order, and round again.
    QList<QWidget*> order;
    for (int i = 0; i < 7; ++i)
        order << FocusAfterTab();
    const QList<QWidget*> expected{about.Button1, about.immagine, about.XKLabel1,   about.XKLabel2,
                                   about.lab,     about.Panel1,   about.cmdUpgrades};
    QCOMPARE(order, expected);

    // Space on each link opens it.
    const QList<QWidget*> links{about.immagine, about.XKLabel1, about.XKLabel2, about.lab,
                                about.Panel1};
    // Each link gets focus with a Tab reason, as it would from the keyboard, before Space.
    for (QWidget* link : links) {
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Space);
    }
    QStringList opened;
    for (const FakeShell::Call& call : shell->calls)
        opened << call.file;
    // The contribution mail's subject uses ProgramTitle, set above, so the expected text depends
    // on it.
    const QString mail = QStringLiteral("mailto:") +
                         QString::fromUtf8(Deployment::ContributionMail) +
                         QStringLiteral("?Subject=Contributo per Velotip 0.8&body=Salve, vorrei "
                                        "devolverle un contributo pari a 5 euro. Come posso fare?");
    QCOMPARE(
        opened,
        (QStringList{MakerProductPageURL(),
                     QStringLiteral("mailto:") + QString::fromUtf8(Deployment::ContactMail),
                     QStringLiteral("http://") + QString::fromUtf8(Deployment::MakerHost),
                     QStringLiteral("http://") + QString::fromUtf8(Deployment::BetaHost), mail}));
    // Enter stays "Controlla", also on a link.
    http->replies << FakeHttp::Ok("0.8|");
    QSignalSpy upgrades(about.cmdUpgrades, &QPushButton::clicked);
    QTest::keyClick(about.lab, Qt::Key_Return);
    QCOMPARE(upgrades.count(), 1);
    // Return on a link clicks cmdUpgrades once and opens no further link: the shell calls stay at
    // one per link.
    QCOMPARE(shell->calls.size(), links.size());
    // A focused link is framed; the same link without the focus looks as designed.
    about.XKLabel1->setFocus(Qt::TabFocusReason);
    const QImage framed = about.XKLabel1->grab().toImage();
    about.cmdUpgrades->setFocus(Qt::TabFocusReason);
    const QImage plain = about.XKLabel1->grab().toImage();
    QVERIFY(framed != plain);
    // Focusing and leaving again must restore the plain look, so no frame stays behind after focus
    // leaves.
    about.XKLabel1->setFocus(Qt::TabFocusReason);
    about.cmdUpgrades->setFocus(Qt::TabFocusReason);
    QCOMPARE(about.XKLabel1->grab().toImage(), plain);
    // A mouse click leaves the focus where it was.
    about.cmdUpgrades->setFocus();
    // Clicking the link opens it but must not move focus off cmdUpgrades.
    QTest::mouseClick(about.XKLabel2, Qt::LeftButton, {}, about.XKLabel2->rect().center());
    QCOMPARE(QApplication::focusWidget(), about.cmdUpgrades);
}

void TestAccess::testWindowTabOrder() {
    TestWindowFixture f(5, Lines());
    // After opening, focus is in the box. Starting from Button5, six Tabs visit the box, Button4
    // down to Button1, and come back to Button5.
    QVERIFY(f.openActive());
    QCOMPARE(QApplication::focusWidget(), f.w->txtWrite);
    f.w->Button5->setFocus(Qt::TabFocusReason);
    QList<QWidget*> order;
    for (int i = 0; i < 6; ++i)
        order << FocusAfterTab();
    const QList<QWidget*> expected{f.w->txtWrite, f.w->Button4, f.w->Button3,
                                   f.w->Button2,  f.w->Button1, f.w->Button5};
    QCOMPARE(order, expected);
}

// From BitBtn1, seven Tabs visit the levels as one stop (the checked one, medium), then the
// buttons, and return to BitBtn1.
void TestAccess::mainWindowTabOrderAndLevels() {
    TfrmMain main;
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    main.BitBtn1->setFocus(Qt::TabFocusReason);
    QList<QWidget*> order;
    for (int i = 0; i < 7; ++i)
        order << FocusAfterTab();
    // "Storico..." last, after the controls that were there before it.
    const QList<QWidget*> expected{main.medium,  main.Button1, main.babout, main.Button2,
                                   main.Button3, main.Button4, main.BitBtn1};
    QCOMPARE(order, expected);
    // Back again, also onto the chosen level.
    main.hard->setChecked(true);
    main.Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(main.Button1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), main.hard);
    main.medium->setChecked(true);
    // Arrow keys choose the level; each is read with what it means.
    main.medium->setFocus(Qt::TabFocusReason);
    // Down from medium checks hard, and each level keeps its own description.
    QTest::keyClick(main.medium, Qt::Key_Down);
    QVERIFY(main.hard->isChecked());
    QCOMPARE(NameOf(main.hard), QStringLiteral("Hard"));
    QCOMPARE(DescriptionOf(main.hard),
             QStringLiteral("15 frasi da processare, livello adatto per un utente esperto."));
    QCOMPARE(DescriptionOf(main.easy),
             QStringLiteral("Solo 5 frasi da processare. Adatto per i principianti."));
}

// A label may carry other child objects (filters, helpers): the composed name must still be
// the one asked for, and setting it again must replace it rather than touch those children.
void TestAccess::composedNameBesideOtherChildren() {
    QWidget window;
    auto* caption = new QLabel(QStringLiteral("Tempo:"), &window);
    auto* value = new QLabel(QStringLiteral("3 sec."), &window);
    auto* other = new QObject(value);
    other->setObjectName(QStringLiteral("other"));
    // The composed name is caption text, a space, then value text: "Tempo: 3 sec.".
    NameAfterCaption(caption, value);
    QCOMPARE(NameOf(value), QStringLiteral("Tempo: 3 sec."));
    // A new name source replaces the composed one entirely, and the unrelated child named "other"
    // must still be there.
    SetAccessibleNameSource(value, [] { return QStringLiteral("Nuovo nome"); });
    QCOMPARE(NameOf(value), QStringLiteral("Nuovo nome"));
    QCOMPARE(value->findChild<QObject*>(QStringLiteral("other")), other);
}

// The text interface gives the visible text only, without the caption. A control without one falls
// back to its name.
void TestAccess::reviewReadsEachTextOnce_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // A review of the window reads each label's text: the value alone, the caption being a
    // label of its own; the place as words.
    QTest::newRow("written") << "WrChr"
                             << "4";
    QTest::newRow("error rate") << "atEr"
                                << "0.00 %";
    QTest::newRow("progress") << "nFilez"
                              << "1 di 5";
    QTest::newRow("speed record") << "reco"
                                  << "0 chr/min";
    QTest::newRow("speed holder") << "nomeVc"
                                  << "(none)";
    QTest::newRow("caption") << "Label3"
                             << "Caratteri scritti:";
}

void TestAccess::reviewReadsEachTextOnce() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    Started f;
    QTest::keyClicks(f.w->txtWrite, QStringLiteral("Il t"));
    QAccessibleInterface* iface = Access(f.w->findChild<QObject*>(control));
    QVERIFY(iface);
    QAccessibleTextInterface* reading = iface->textInterface();
    // Prefers the text interface when the control has one; trimmed so surrounding spaces don't
    // matter.
    const QString read =
        reading ? reading->text(0, reading->characterCount()) : iface->text(QAccessible::Name);
    QCOMPARE(read.trimmed(), text);
}

// The notification speaks only at a change of state. "Il xy\b" leaves "Il x", still wrong from 4,
// so nothing new is told. In "next sentence after an error", "Il x\b" plus Sentence.mid(3) ends
// with the whole sentence typed, so sentence 2 is told.
void TestAccess::toldAsTyped_data() {
    QTest::addColumn<QString>("keys");
    // What the window's notification told, in order; Orca's own echo says each key.
    QTest::addColumn<QStringList>("told");
    QTest::newRow("right") << "Il t" << QStringList{};
    QTest::newRow("wrong") << "Il x" << QStringList{"Errore dal carattere 4"};
    QTest::newRow("more wrong keys") << "Il xyz" << QStringList{"Errore dal carattere 4"};
    QTest::newRow("back to right")
        << "Il x\b" << QStringList{"Errore dal carattere 4", "Testo corretto."};
    QTest::newRow("back to right, empty box")
        << "x\b" << QStringList{"Errore dal carattere 1", "Testo corretto."};
    QTest::newRow("still wrong after one BackSpace")
        << "Il xy\b" << QStringList{"Errore dal carattere 4"};
    QTest::newRow("wrong again, earlier")
        << "Il x\b\bZ"
        << QStringList{"Errore dal carattere 4", "Testo corretto.", "Errore dal carattere 3"};
    QTest::newRow("a wrong key deleted, then another")
        << "Il x\by"
        << QStringList{"Errore dal carattere 4", "Testo corretto.", "Errore dal carattere 4"};
    QTest::newRow("next sentence") << Sentence << QStringList{"Frase 2 di 5: Seconda frase."};
    QTest::newRow("next sentence after an error")
        << "Il x\b" + Sentence.mid(3)
        << QStringList{"Errore dal carattere 4", "Testo corretto.", "Frase 2 di 5: Seconda frase."};
}

void TestAccess::toldAsTyped() {
    QFETCH(QString, keys);
    QFETCH(QStringList, told);
    Started f;
    TypeKeys(f.w->txtWrite, keys);
    // The announcer must keep a 0×0 size whatever it told.
    QCOMPARE(Told(f.w->Speech), told);
    // Announcing changes nothing a sighted user sees.
    QCOMPARE(f.w->Speech->size(), QSize(0, 0));
}

void TestAccess::toldAtStartPauseAndResume() {
    // Without the Started fixture, so the start itself can be heard.
    TestWindowFixture f(5, Lines());
    f.open();
    heard.clear();
    f.w->Button5Click();
    QCOMPARE(Told(f.w->Speech), QStringList{"Frase 1 di 5: Il treno parte alle otto."});
    QTest::keyClicks(f.w->txtWrite, QStringLiteral("Il"));
    heard.clear();
    // Button4 pauses and its text becomes "Riprendi". The second click resumes and tells the
    // current sentence again, still the first, since only "Il" was typed.
    f.w->Button4Click();
    QCOMPARE(f.w->Button4->text(), QStringLiteral("Riprendi"));
    QCOMPARE(Told(f.w->Speech), QStringList{"Test in pausa."});
    heard.clear();
    f.w->Button4Click();
    QCOMPARE(Told(f.w->Speech),
             QStringList{"Test ripreso. Frase 1 di 5: Il treno parte alle otto."});
    // A restart tells the new test's first sentence.
    heard.clear();
    // Button5 restarts, telling sentence 1 of the new test.
    f.w->Button5Click();
    QCOMPARE(Told(f.w->Speech), QStringList{"Frase 1 di 5: Il treno parte alle otto."});
}

// Records what was told and where focus was at the first name dialog.
void TestAccess::resultToldBeforeNameDialogs() {
    Started f;
    QStringList toldAtDialog;
    QWidget* focusAtDialog = nullptr;
    f.dialogs->inputAnswers = QStringList{QStringLiteral("Ada"), QStringLiteral("Bea")};
    f.dialogs->onInput = [&] {
        if (!toldAtDialog.isEmpty())
            return;
        toldAtDialog = Told(f.w->Speech);
        focusAtDialog = f.w->focusWidget();
    };
    int chars = 0;
    TypeKeys(f.w->txtWrite, QStringLiteral("Ix\b\b"));
    for (int i = 0; i < 5; ++i) {
        const QString sentence = f.w->labView->text();
        chars += sentence.size();
        if (i == 4)
            f.tick->advance(90000);
        QTest::keyClicks(f.w->txtWrite, sentence);
    }
    QVERIFY(!toldAtDialog.isEmpty());
    // One error over the five sentences' characters.
    const QString rate = QString::number(100.0 / chars, 'f', 2);
    QCOMPARE(toldAtDialog.last(), QStringLiteral("Test finito. Tempo impiegato: 90 secondi. "
                                                 "Velocità finale: %1 caratteri al minuto. "
                                                 "Percentuale di errori: %2 %.")
                                      .arg(qRound(chars / 1.5))
                                      .arg(rate));
    // The focus is on the next action already behind the dialog, and stays there after.
    QCOMPARE(focusAtDialog, f.w->Button5);
    QCOMPARE(f.w->focusWidget(), f.w->Button5);
    // The Records window that follows tells the result again as it opens.
    QCOMPARE(f.recordsLeads, QStringList{toldAtDialog.last()});
    QCOMPARE(f.w->Button5->text(), QStringLiteral("Ricomincia"));
}

// The warning said at a wrong key is cut short by the next key's echo: once the keys stop
// while the text is still wrong, it is told again, and again after each later burst of keys.
void TestAccess::warningToldAgainWhenKeysStop() {
    Started f;
    // A 5 ms interval lets QTRY see the repeat quickly.
    f.w->WarningRepeat->setInterval(5);
    TypeKeys(f.w->txtWrite, QStringLiteral("Il x"));
    const QString warning = QStringLiteral("Errore dal carattere 4");
    // "Il x" tells the warning at the x, then once more when WarningRepeat fires.
    QTRY_COMPARE(Told(f.w->Speech), (QStringList{warning, warning}));
    // "yz" leave the error at 4, so no new warning at the keys; after they stop the timer tells it
    // a third time.
    TypeKeys(f.w->txtWrite, QStringLiteral("yz"));
    QTRY_COMPARE(Told(f.w->Speech), (QStringList{warning, warning, warning}));
    // Right again: the cue, and nothing more is waiting to be told.
    TypeKeys(f.w->txtWrite, QStringLiteral("\b\b\b"));
    QCOMPARE(Told(f.w->Speech).last(), QStringLiteral("Testo corretto."));
    QVERIFY(!f.w->WarningRepeat->isActive());
    // A wrong text held by Pausa is not told over the pause.
    TypeKeys(f.w->txtWrite, QStringLiteral("q"));
    f.w->Button4Click();
    // q makes the text wrong again, then Pausa holds it. Waiting 50 ms, ten intervals, must tell
    // nothing.
    heard.clear();
    QTest::qWait(50);
    QCOMPARE(Told(f.w->Speech), QStringList{});
}

// In "Il treno x" the x is character 10, so spelling starts at the sentence's tenth character, the
// p of "parte". The last row types "Il " plus the next 21 characters and a "!", wrong from 25, so
// only "punto" is left.
void TestAccess::spellKey_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("told");
    QTest::newRow("nothing typed")
        << ""
        << "Testo da copiare: I maiuscola, l, spazio, t, r, e, n, o, spazio, p, a, r, t, e, "
           "spazio, a, l, l, e, spazio, o, t, t, o, punto.";
    QTest::newRow("right so far")
        << "Il treno"
        << "Testo da copiare: I maiuscola, l, spazio, t, r, e, n, o, spazio, p, a, r, t, e, "
           "spazio, a, l, l, e, spazio, o, t, t, o, punto.";
    QTest::newRow("wrong from character 10")
        << "Il treno x"
        << "Dal carattere 10: p, a, r, t, e, spazio, a, l, l, e, spazio, o, t, t, "
           "o, punto.";
    QTest::newRow("last key wrong, after a correction")
        << "Il x\b" + Sentence.mid(3, Sentence.size() - 4) + "!"
        << "Dal carattere 25: punto.";
}

// F2 in the box spells the sentence to copy, or its rest from the first wrong character.
void TestAccess::spellKey() {
    QFETCH(QString, keys);
    QFETCH(QString, told);
    Started f;
    TypeKeys(f.w->txtWrite, keys);
    const QString typed = f.w->txtWrite->text();
    heard.clear();
    // F2 is pressed with heard just cleared, so only its own announcement is counted.
    QTest::keyClick(f.w->txtWrite, Qt::Key_F2);
    QCOMPARE(Told(f.w->Speech), QStringList{told});
    // The key types nothing.
    QCOMPARE(f.w->txtWrite->text(), typed);
}

// Characters are joined with ", ". A capital gets " maiuscola", and space and punctuation get
// names. The result has no final full stop, which the F2 text adds; empty text spells as empty.
void TestAccess::spelledText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spelled");
    QTest::newRow("capitals and punctuation")
        << "Domani, forse."
        << "D maiuscola, o, m, a, n, i, virgola, spazio, f, o, r, s, e, punto";
    QTest::newRow("digits") << "12 libri"
                            << "1, 2, spazio, l, i, b, r, i";
    QTest::newRow("apostrophe and accents")
        << QStringLiteral("L'età è?")
        << QStringLiteral("L maiuscola, apostrofo, e, t, à, spazio, è, punto interrogativo");
    QTest::newRow("accented capital") << QStringLiteral("È") << QStringLiteral("È maiuscola");
    QTest::newRow("empty") << ""
                           << "";
}

void TestAccess::spelledText() {
    QFETCH(QString, text);
    QFETCH(QString, spelled);
    QCOMPARE(SpelledText(text), spelled);
}

// "Lista record" holding a running test and Pausa before Start are told as what they are.
void TestAccess::holdsToldWhereTheyHappen() {
    {
        // Button3 during a running test pauses it and opens the records list with the pause as its
        // lead.
        Started f;
        TypeKeys(f.w->txtWrite, QStringLiteral("Il"));
        heard.clear();
        f.w->Button3Click();
        QCOMPARE(f.recordsLeads, QStringList{"Test in pausa."});
        QCOMPARE(Told(f.w->Speech), QStringList{"Test in pausa. Premi Riprendi per continuare."});
        // Held already: the list only shows the records.
        heard.clear();
        // Already paused, a second click passes an empty lead and tells nothing.
        f.w->Button3Click();
        QCOMPARE(f.recordsLeads, (QStringList{"Test in pausa.", ""}));
        QCOMPARE(Told(f.w->Speech), QStringList{});
    }
    // A fresh window never started, where Button4 only starts the clock and says so.
    TestWindowFixture f(5, Lines());
    f.open();
    heard.clear();
    f.w->Button4Click();
    QCOMPARE(Told(f.w->Speech),
             QStringList{"Orologio avviato, ma il test non è iniziato: premi Start."});
    // Nothing to spell before Start.
    heard.clear();
    // F2 before Start tells nothing.
    QTest::keyClick(f.w->txtWrite, Qt::Key_F2);
    QCOMPARE(Told(f.w->Speech), QStringList{});
}

// A reply is a version, a bar and an optional link. 9.1 is newer than 0.8, "0.8|" is the same
// version, and a failed request has its own sentence.
void TestAccess::updateOutcomeTold_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("told");
    QTest::newRow("newer") << QByteArray("9.1|http://example.org/v.deb") << false
                           << "E' disponibile la versione 9.1.";
    QTest::newRow("none") << QByteArray("0.8|") << false << "Non ci sono aggiornamenti.";
    QTest::newRow("failure") << QByteArray() << true << "Aggiornamenti non cercati.";
}

// The outcome of "Controlla" changes a label, which a screen reader does not say: it is told.
void TestAccess::updateOutcomeTold() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, fails);
    QFETCH(QString, told);
    ScopedSeam<ConnectionState, FakeConnectionState> connection(true);
    ScopedSeam<HttpService, FakeHttp> http;
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen;
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    http->replies << (fails ? FakeHttp::Fail(QStringLiteral("Connessione rifiutata"))
                            : FakeHttp::Ok(reply));
    TfrmAbout about;
    // Version 0.8 is the one the replies are compared against.
    about.VersionMajor = 0;
    about.VersionMinor = 8;
    about.UpdateURL = QStringLiteral("http://127.0.0.1:1/version");
    about.show();
    heard.clear();
    // A mouse click on cmdUpgrades runs the check; the single queued reply decides the outcome
    // told.
    QTest::mouseClick(about.cmdUpgrades, Qt::LeftButton);
    QCOMPARE(Told(about.Speech), QStringList{told});
    // After a failure the hint inviting to a check that stays off is read as what happened.
    QCOMPARE(NameOf(about.Label7),
             fails ? QStringLiteral("Aggiornamenti non cercati") : about.Label7->text());
}

void TestAccess::recordsToldOnOpening() {
    QTemporaryDir dir;
    qputenv("VELOTIP_REGISTRY", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());
    // Only Medium has records here, so Easy and Hard are said as "nessun record".
    offerWhole(QStringLiteral("Medium"), 250, 1.25, QStringLiteral("Ada"), QStringLiteral("Bea"));
    Ttten records;
    // The lead is set before show, so the heading's name can start with it.
    records.Lead = QStringLiteral("Test in pausa.");
    records.show();
    qunsetenv("VELOTIP_REGISTRY");
    // Words a synthesiser says well, and an empty pair said once.
    const QString expected = QStringLiteral(
        "Easy. Record di velocità: nessun record. Record percentuale di errori: nessun record. "
        "Medium. Record di velocità: 250 caratteri al minuto, nome: Ada. Record percentuale "
        "di errori: 1.25 %, nome: Bea. Hard. Record di velocità: nessun record. Record "
        "percentuale di errori: nessun record.");
    QCOMPARE(records.SpokenRecords(), expected);
    // The heading is the window's one label that names nothing, which a screen reader reads
    // after the title: it carries the lead and the records. A review reads what it shows.
    QCOMPARE(NameOf(records.tlabel), QStringLiteral("Test in pausa. ") + records.tlabel->text() +
                                         QLatin1Char(' ') + expected);
    // Through its text interface the heading still reads only what it shows, without the lead and
    // the records.
    QAccessibleTextInterface* shown = Access(records.tlabel)->textInterface();
    QVERIFY(shown);
    QCOMPARE(shown->text(0, shown->characterCount()), records.tlabel->text());
    // Each caption must label some control, so it is not read as a lone heading.
    for (QLabel* caption : {records.Label3, records.Label4})
        QVERIFY(!Access(caption)->relations(QAccessible::Labelled).isEmpty());
}

// The notification is in no layout, has no size and takes neither keys nor clicks.
void TestAccess::announcerShowsNothing() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit(&window);
    layout->addWidget(box);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize before = window.size();
    const QImage plain = window.grab().toImage();
    // Added after the window was shown, so any change of size or look would show in the
    // comparisons below.
    auto* announcer = new Announcer(&window);
    heard.clear();
    // The same text twice is told twice: repeats are not dropped.
    announcer->Announce(QStringLiteral("Prima"));
    announcer->Announce(QStringLiteral("Prima"));
    QCOMPARE(Told(announcer), (QStringList{"Prima", "Prima"}));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Before Qt 6.8 the announcer itself is what the reader hears, so it must have the
    // Notification role.
    QCOMPARE(Access(announcer)->role(), QAccessible::Notification);
#endif
    QCOMPARE(window.size(), before);
    QCOMPARE(window.grab().toImage(), plain);
    QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
    QVERIFY(announcer->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(layout->indexOf(announcer), -1);
}

// Decorative rules (Bevel) must be Client; record values must be StaticText. A row whose control
// is the window's own objectName checks the window itself.
void TestAccess::roles_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::newRow("main window") << "main"
                                 << "frmMain" << int(QAccessible::Window);
    QTest::newRow("main window's level") << "main"
                                         << "medium" << int(QAccessible::RadioButton);
    for (const char* rule : {"Bevel1", "Bevel2", "Bevel3", "Bevel4", "Bevel5"})
        QTest::newRow(rule) << "records" << rule << int(QAccessible::Client);
    QTest::newRow("records value") << "records"
                                   << "eVrec" << int(QAccessible::StaticText);
    for (const char* rule : {"Bevel1", "Bevel2", "Bevel3", "Bevel4", "Bevel5", "Bevel6"})
        QTest::newRow(qPrintable(QStringLiteral("about ") + QLatin1String(rule)))
            << "about" << rule << int(QAccessible::Client);
}

void TestAccess::roles() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    // Connection off, as aboutWindowNames uses for the About window.
    ScopedSeam<ConnectionState, FakeConnectionState> connection(false);
    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("main"))
        w = std::make_unique<TfrmMain>();
    else if (window == QLatin1String("about"))
        w = std::make_unique<TfrmAbout>();
    else
        w = std::make_unique<Ttten>();
    // findChild doesn't return the object itself, so the window's own name is checked first.
    QObject* object = w->objectName() == control ? w.get() : w->findChild<QObject*>(control);
    QVERIFY(object);
    QCOMPARE(int(Access(object)->role()), role);
}

void TestAccess::tabIntoLevelsFocusesOnlyTheChosen() {
    TfrmMain main;
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    main.BitBtn1->setFocus(Qt::TabFocusReason);
    heard.clear();
    // Tab from BitBtn1 enters the levels on medium, the checked one.
    QTest::keyClick(main.BitBtn1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), main.medium);
    // Only the level that has the focus was told to have it.
    QCOMPARE(HeardFrom(main.medium, QAccessible::Focus).size(), 1);
    QVERIFY(HeardFrom(main.easy, QAccessible::Focus).isEmpty());
    QVERIFY(HeardFrom(main.hard, QAccessible::Focus).isEmpty());
    // After an arrow key chose Easy, Tab comes back onto Easy alone.
    QTest::keyClick(main.medium, Qt::Key_Up);
    QVERIFY(main.easy->isChecked());
    main.Button1->setFocus(Qt::TabFocusReason);
    heard.clear();
    QTest::keyClick(main.Button1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), main.easy);
    QVERIFY(HeardFrom(main.medium, QAccessible::Focus).isEmpty());
    QCOMPARE(HeardFrom(main.easy, QAccessible::Focus).size(), 1);
}

// Builds main with an application object that runs every slot. The moc include is needed because
// TestAccess is a Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestAccess)
#include "tst_access.moc"
