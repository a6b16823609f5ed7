#include "AnsiText.h"
#include "Application.h"
#include "Dialogs.h"
#include "Random.h"
#include "Registry.h"
#include "TestWindowFixture.h"
#include "Tick.h"
#include "Unit2.h"
#include "Unit3.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const QString kLevelKey = QStringLiteral("Software\\Brellinwork\\Velotip\\Easy");

// A Test window at level Easy over five sentences of `length` characters (entry 0 is never
// shown), with its own records store.
struct Fixture : TestWindowFixture {
    explicit Fixture(int length = 14) : TestWindowFixture(5, sentences(length), 5000u) {}
    static QStringList sentences(int length) {
        QStringList lines;
        for (int i = 0; i < 6; ++i)
            lines << QString(length, QLatin1Char('a' + i));
        return lines;
    }
    void start() {
        open();
        w->Button5Click();
    }
    // Types the rest of the test; one wrong keystroke in sentence 2 when asked.
    void finish(uint32_t ms, bool oneError = false) {
        for (int i = w->CurrentSentence; i <= 5; ++i) {
            if (i == 2 && oneError) {
                w->txtWrite->setText(w->labView->text().left(3));
                w->txtWrite->setText(w->labView->text().left(3) + QLatin1Char('#'));
            }
            if (i == 5)
                tick->advance(ms);
            w->txtWrite->setText(w->labView->text());
        }
    }
    void store(int32_t record, double rate, const QString& vname, const QString& ename) {
        TRegistry r;
        r.SetRootKey(HKEY_LOCAL_MACHINE);
        r.OpenKey(kLevelKey, true);
        r.WriteInteger(QStringLiteral("Record"), record);
        r.WriteFloat(QStringLiteral("RateError"), rate);
        r.WriteString(QStringLiteral("Vname"), vname);
        r.WriteString(QStringLiteral("Ename"), ename);
    }
    QStringList stored() {
        TRegistry r;
        r.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!r.OpenKey(kLevelKey, false))
            return {};
        QStringList out;
        try {
            out << QString::number(r.ReadInteger(QStringLiteral("Record")));
        } catch (const Exception&) {
            out << QStringLiteral("-");
        }
        try {
            out << FormatRate(r.ReadFloat(QStringLiteral("RateError")));
        } catch (const Exception&) {
            out << QStringLiteral("-");
        }
        out << r.ReadString(QStringLiteral("Vname")) << r.ReadString(QStringLiteral("Ename"));
        return out;
    }
    static QString FormatRate(long double v) { return QString::number(double(v), 'g', 17); }
};

} // namespace

class TestTestRecords : public QObject {
    Q_OBJECT
private slots:
    void loadsLevelRecords();
    void partialKeyStopsPreparation();
    void firstTestSetsBothRecords();
    void equalSpeedIsNoRecord();
    void sameRateAgainIsARecord();
    void zeroAgainstZeroIsNoRecord();
    void cancelledDialogStoresEmptyName();
    void namesShowAsStored_data();
    void namesShowAsStored();
    void storeFailureStillHoldsTheTest();
    void listaRecordShowsRecords();
    void cancellaRecord_data();
    void cancellaRecord();
    void erasedDuringTestWritesOnlyBrokenPairs();
};

void TestTestRecords::loadsLevelRecords() {
    Fixture f;
    f.store(312, 2.5, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.open();
    QCOMPARE(f.w->BestSpeed, 312);
    QCOMPARE(f.w->BestErrorRate, 2.5L);
    QCOMPARE(f.w->reco->text(), "312 chr/min");
    QCOMPARE(f.w->Label2->text(), "2.50 %");
    QCOMPARE(f.w->nomeVc->text(), "Anna");
    QCOMPARE(f.w->nomeec->text(), "Bruno");
    QVERIFY(f.dialogs->calls.isEmpty());
}

void TestTestRecords::partialKeyStopsPreparation() {
    Fixture f;
    {
        TRegistry r;
        r.SetRootKey(HKEY_LOCAL_MACHINE);
        r.OpenKey(kLevelKey, true);
        r.WriteFloat(QStringLiteral("RateError"), 1.0);
        r.WriteString(QStringLiteral("Ename"), QStringLiteral("Eva"));
    }
    f.open();
    QCOMPARE(f.dialogs->texts("error"), QStringList{"Failed to get data for 'Record'"});
    QVERIFY(f.w->isVisible());
    QVERIFY(!f.w->Sentences); // cut short before the draw
    QCOMPARE(f.w->nFilez->text(), "[ 0 / 0 ]");
}

void TestTestRecords::firstTestSetsBothRecords() {
    Fixture f;
    f.dialogs->inputAnswers = {QStringLiteral("Veloce"), QStringLiteral("Preciso")};
    f.start();
    QCOMPARE(f.w->reco->text(), "0 chr/min");
    QCOMPARE(f.w->nomeVc->text(), "(none)");
    f.finish(60000, true); // 70 characters in a minute, one error
    QCOMPARE(f.w->FinalSpeed, 70);
    QCOMPARE(f.dialogs->calls.size(), 2);
    QCOMPARE(f.dialogs->calls[0].caption, "Nuovo record, migliorato di 70 caratteri.");
    QCOMPARE(f.dialogs->calls[0].text, "Complimenti! Inserisci il tuo nome:");
    QCOMPARE(f.dialogs->calls[1].caption, "Nuovo record, 1.43 %!");
    QCOMPARE(f.dialogs->calls[1].text, "Complimenti! Inserisci il tuo nome:");
    QCOMPARE(f.stored(),
             (QStringList{"70", Fixture::FormatRate(double(100.0L / 70.0L)), "Veloce", "Preciso"}));
    QCOMPARE(f.w->reco->text(), "70 chr/min");
    QCOMPARE(f.w->nomeVc->text(), "Veloce");
    QCOMPARE(f.w->nomeec->text(), "Preciso");
    QCOMPARE(f.w->Label2->text(), "1.43"); // without " %" until the next preparation
    QCOMPARE(f.w->BestSpeed, 70);
    // The Records window came after the dialogs and already lists the new records.
    QCOMPARE(f.shownRecords, QStringList{"70 chr/min|Veloce|1.43 %|Preciso"});
    QVERIFY(f.w->Finished);
    f.w->Button5Click(); // the next preparation shows the stored records
    QCOMPARE(f.w->Label2->text(), "1.43 %");
}

void TestTestRecords::equalSpeedIsNoRecord() {
    Fixture f;
    f.store(70, 0.0, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.start();
    f.finish(60000);
    QCOMPARE(f.w->FinalSpeed, 70);
    QVERIFY(f.dialogs->texts("input").isEmpty());
    QCOMPARE(f.w->reco->text(), "70 chr/min");
    QCOMPARE(f.stored(), (QStringList{"70", "0", "Anna", "Bruno"}));
    QCOMPARE(f.shownRecords.size(), 1);
}

void TestTestRecords::sameRateAgainIsARecord() {
    // The stored double lies above the extended 100/70, so reaching it again breaks it.
    Fixture f;
    f.store(1000, double(100.0L / 70.0L), QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.dialogs->inputAnswers = {QStringLiteral("Carla")};
    f.start();
    f.finish(60000, true);
    QCOMPARE(f.w->ErrorRate, 100.0L / 70.0L);
    QCOMPARE(f.dialogs->calls.size(), 1);
    QCOMPARE(f.dialogs->calls[0].caption, "Nuovo record, 1.43 %!");
    QCOMPARE(f.stored().at(3), "Carla");
}

void TestTestRecords::zeroAgainstZeroIsNoRecord() {
    Fixture f;
    f.store(1000, 0.0, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.start();
    f.finish(60000);
    QCOMPARE(f.w->ErrorRate, 0.0L);
    QVERIFY(f.dialogs->calls.isEmpty());
    QCOMPARE(f.stored(), (QStringList{"1000", "0", "Anna", "Bruno"}));
    QVERIFY(f.w->Finished); // held all the same
    QVERIFY(!f.w->txtWrite->isEnabled());
}

void TestTestRecords::cancelledDialogStoresEmptyName() {
    Fixture f;
    f.store(10, 0.0, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.start(); // no answers scripted: the dialog is cancelled
    f.finish(60000);
    QCOMPARE(f.dialogs->texts("input").size(), 1);
    QCOMPARE(f.stored(), (QStringList{"70", "0", "", "Bruno"}));
    QCOMPARE(f.w->nomeVc->text(), "");
}

void TestTestRecords::namesShowAsStored_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("outside Windows-1252") << QStringLiteral("\u0141ukasz") << "?ukasz";
    QTest::newRow("Windows-1252 letters stay")
        << QStringLiteral("Jos\u00e9 \u0160") << QStringLiteral("Jos\u00e9 \u0160");
    QTest::newRow("mixed") << QStringLiteral("\u00c5sa \u4e2d") << QStringLiteral("\u00c5sa ?");
}

// A name the store cannot hold as typed shows, from the moment it is stored, as the store
// keeps it: the same in the Test window, the Records window and the store.
void TestTestRecords::namesShowAsStored() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Fixture f;
    f.dialogs->inputAnswers = {typed, typed};
    f.start();
    f.finish(60000, true);
    QCOMPARE(f.stored().mid(2), (QStringList{stored, stored}));
    QCOMPARE(f.w->nomeVc->text(), stored);
    QCOMPARE(f.w->nomeec->text(), stored);
    QCOMPARE(f.w->SpeedRecordName, stored);
    QCOMPARE(f.w->ErrorRecordName, stored);
    QCOMPARE(f.shownRecords, QStringList{"70 chr/min|" + stored + "|1.43 %|" + stored});
}

void TestTestRecords::storeFailureStillHoldsTheTest() {
    Fixture f;
    f.start();
    // The store becomes unusable: its path now lies below a plain file.
    QFile blocker(f.dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("VELOTIP_REGISTRY", f.dir.filePath(QStringLiteral("blocker/store.sqlite3")).toUtf8());
    f.finish(60000);
    QCOMPARE(f.dialogs->texts("error"),
             QStringList{"Failed to create key Software\\Brellinwork\\Velotip\\Easy."});
    QCOMPARE(f.w->vres->text(), "70 chr/min");
    QVERIFY(f.w->Finished);
    QVERIFY(!f.w->txtWrite->isEnabled());
    QVERIFY(f.shownRecords.isEmpty());
}

void TestTestRecords::listaRecordShowsRecords() {
    Fixture f;
    f.store(312, 2.5, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.start();
    f.w->Button3Click();
    QCOMPARE(f.shownRecords, QStringList{"312 chr/min|Anna|2.50 %|Bruno"});
    QVERIFY(!f.w->Timer->isActive());
    QCOMPARE(f.w->Button4->text(), "Riprendi");
}

void TestTestRecords::cancellaRecord_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("erased");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no") << int(Dialogs::IDNO) << false << QStringList{};
    QTest::newRow("yes") << int(Dialogs::IDYES) << true << QStringList{"Record cancellati."};
}

void TestTestRecords::cancellaRecord() {
    QFETCH(int, answer);
    QFETCH(bool, erased);
    QFETCH(QStringList, messages);
    Fixture f;
    f.store(312, 2.5, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.start();
    f.dialogs->yesNoAnswer = answer;
    f.w->Button2Click();
    QCOMPARE(f.dialogs->calls.first().kind, "question");
    QCOMPARE(f.dialogs->calls.first().caption, "Cancella Record");
    QCOMPARE(f.dialogs->calls.first().text, "Sei sicuro di cancellare tutti i record ?");
    QCOMPARE(f.dialogs->texts("message"), messages);
    TRegistry r;
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    QCOMPARE(r.KeyExists(QStringLiteral("Software\\Brellinwork\\Velotip")), !erased);
    QVERIFY(r.KeyExists(QStringLiteral("Software\\Brellinwork")));
    // The running test keeps what it loaded.
    QCOMPARE(f.w->reco->text(), "312 chr/min");
    QCOMPARE(f.w->nomeVc->text(), "Anna");
    QVERIFY(f.w->Timer->isActive());
}

void TestTestRecords::erasedDuringTestWritesOnlyBrokenPairs() {
    Fixture f;
    f.store(1000, 5.0, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.start();
    f.dialogs->yesNoAnswer = Dialogs::IDYES;
    f.w->Button2Click();
    f.dialogs->inputAnswers = {QStringLiteral("Dario")};
    f.finish(60000); // slower than the loaded record, fewer errors
    QCOMPARE(f.stored(), (QStringList{"-", "0", "", "Dario"}));
    f.w->Button5->click(); // the next read of the level fails on Record
    // First the Records window that ended the test, then the new preparation.
    QCOMPARE(f.dialogs->texts("error"),
             (QStringList{"Failed to get data for 'Record'", "Failed to get data for 'Record'"}));
}

QTEST_MAIN(TestTestRecords)
#include "tst_testrecords.moc"
