// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "AnsiText.h"
#include "Application.h"
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "FakeStoreBusyWait.h"
#include "FormatFixed.h"
#include "OfferedRecords.h"
#include "Random.h"
#include "Registry.h"
#include "SessionLocale.h"
#include "TestWindowFixture.h"
#include "Tick.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WriterRecordsStore.h"
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The same, key by key as a user types; the wrong key is taken back with Backspace.
    void typeRest(uint32_t ms, bool oneError = false) {
        for (int i = w->CurrentSentence; i <= 5; ++i) {
            const QString text = w->labView->text();
            if (i == 5)
                tick->advance(ms);
            if (i == 2 && oneError) {
                QTest::keyClicks(w->txtWrite, text.left(3));
                QTest::keyClick(w->txtWrite, Qt::Key_NumberSign);
                QTest::keyClick(w->txtWrite, Qt::Key_Backspace);
                QTest::keyClicks(w->txtWrite, text.mid(3));
            } else {
                QTest::keyClicks(w->txtWrite, text);
            }
        }
    }
    void store(int32_t record, double rate, const QString& vname, const QString& ename) {
        offerWhole(QStringLiteral("Easy"), record, rate, vname, ename);
    }
    // Values no test would offer, as a store from before may hold them.
    void plantWhole(int32_t record, double rate, const QString& vname, const QString& ename) {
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

// The Easy values as the store holds them, or what became of the file.
QString storeAfter(const QString& file, const QByteArray& before, bool existed) {
    if (!QFileInfo::exists(file))
        return QStringLiteral("no file");
    QFile f(file);
    if (existed && f.open(QIODevice::ReadOnly) && f.readAll() == before)
        return QStringLiteral("unchanged");
    TRegistry r;
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    try {
        if (!r.BeginRead() || !r.KeyFound(kLevelKey))
            return QStringLiteral("absent");
        r.OpenKey(kLevelKey, false);
        return QStringList{QString::number(r.ReadInteger(QStringLiteral("Record"))),
                           FormatFixed(r.ReadFloat(QStringLiteral("RateError")), 2),
                           r.ReadString(QStringLiteral("Vname")),
                           r.ReadString(QStringLiteral("Ename"))}
            .join(QLatin1Char(' '));
    } catch (const Exception& e) {
        return e.Message();
    }
}

// One state of the records store, set up under dir and put back when it goes. A read-only
// file or folder is a read-only mount when running as root (root writes through any mode
// bits); a full disk is a small tmpfs, which only root may mount.
struct StoreState {
    StoreState(const QString& state, const QString& dir) : folder(dir) {
        file = dir + QStringLiteral("/store.sqlite3");
        const bool root = geteuid() == 0;
        if (state.endsWith(QLatin1String("read-only folder")) ||
            state == QLatin1String("full disk")) {
            folder = dir + QStringLiteral("/records");
            file = folder + QStringLiteral("/store.sqlite3");
            QDir().mkpath(folder);
        }
        if (state == QLatin1String("full disk")) {
            if (!root) {
                skip = "a full disk needs a tmpfs, which only root may mount";
                return;
            }
            if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=128k") != 0) {
                skip = "cannot mount a tmpfs here";
                return;
            }
            mounted << folder;
        }
        qputenv("VELOTIP_REGISTRY", file.toUtf8());
        const auto whole = [&] {
            offerWhole(QStringLiteral("Easy"), 312, 2.5, QStringLiteral("Anna"),
                       QStringLiteral("Bruno"));
        };
        QFile f(file);
        if (state == QLatin1String("empty file")) {
            f.open(QIODevice::WriteOnly);
        } else if (state == QLatin1String("random bytes")) {
            f.open(QIODevice::WriteOnly);
            QRandomGenerator gen(3);
            for (int i = 0; i < 4096; ++i)
                f.putChar(char(gen.bounded(256)));
        } else if (state == QLatin1String("another file type")) {
            QImage picture(64, 64, QImage::Format_RGB32);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    picture.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
            picture.save(file, "PNG");
        } else if (state == QLatin1String("partial level key")) {
            TRegistry r;
            r.SetRootKey(HKEY_LOCAL_MACHINE);
            r.OpenKey(kLevelKey, true);
            r.WriteFloat(QStringLiteral("RateError"), 1.0);
            r.WriteString(QStringLiteral("Ename"), QStringLiteral("Eva"));
        } else if (state != QLatin1String("absent file") &&
                   !state.startsWith(QLatin1String("no file"))) {
            whole();
        }
        f.close();
        if (state == QLatin1String("read-only file")) {
            readOnly(file, root);
        } else if (state.endsWith(QLatin1String("read-only folder"))) {
            readOnly(folder, root);
        } else if (state == QLatin1String("full disk")) {
            QFile filler(folder + QStringLiteral("/filler"));
            filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            const QByteArray block(512, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        existed = QFileInfo::exists(file);
        if (existed && f.open(QIODevice::ReadOnly))
            before = f.readAll();
        f.close();
        // Locked last: closing any other descriptor of the file would drop this process's lock.
        if (state == QLatin1String("busy past the wait")) {
            sqlite3_open_v2(file.toUtf8().constData(), &lock, SQLITE_OPEN_READWRITE, nullptr);
            if (sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                skip = "cannot lock the store";
        }
    }
    void readOnly(const QString& path, bool root) {
        const QByteArray p = path.toLocal8Bit();
        if (!root) {
            chmodded = path;
            ::chmod(p.constData(), QFileInfo(path).isDir() ? 0555 : 0444);
            return;
        }
        if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0) {
            skip = "cannot bind-mount here";
            return;
        }
        mounted << path;
        if (::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr))
            skip = "cannot remount read-only here";
    }
    // Lets go of the store: the lock, the mounts and the modes.
    void release() {
        if (lock)
            sqlite3_close_v2(lock);
        lock = nullptr;
        while (!mounted.isEmpty())
            ::umount2(mounted.takeLast().toLocal8Bit().constData(), MNT_DETACH);
        if (!chmodded.isEmpty())
            ::chmod(chmodded.toLocal8Bit().constData(), QFileInfo(chmodded).isDir() ? 0755 : 0644);
        chmodded.clear();
    }
    ~StoreState() { release(); }
    StoreState(const StoreState&) = delete;
    StoreState& operator=(const StoreState&) = delete;

    QString folder, file, chmodded;
    QStringList mounted;
    sqlite3* lock = nullptr;
    QByteArray before;
    bool existed = false;
    const char* skip = nullptr;
};

QString callsText(const QList<FakeDialogs::Call>& calls) {
    QStringList out;
    for (const auto& c : calls)
        out << c.kind + QStringLiteral(": ") +
                   (c.kind == QLatin1String("input") ? c.caption : c.text);
    return out.join(QStringLiteral(" / "));
}
} // namespace

class TestTestRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsLevelRecords();
    void storesThroughTheWriter();
    void unbeatableStoredRateIsNoRecord_data();
    void unbeatableStoredRateIsNoRecord();
    void partialKeyUsesDefaults();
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
    void erasedDuringTestKeepsTheKeyWhole();
    void storeStates_data();
    void storeStates();
    void writeLockAtTheEnd();
    void twoCopiesFinishing_data();
    void twoCopiesFinishing();
    void figuresInEveryLocale_data();
    void figuresInEveryLocale();
};

void TestTestRecords::initTestCase() {
    QVERIFY2(SessionLocaleProblem().isEmpty(), qPrintable(SessionLocaleProblem()));
}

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

void TestTestRecords::partialKeyUsesDefaults() {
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
    // The speed pair takes the defaults of a level without records; the test can be taken.
    QCOMPARE(f.w->BestSpeed, 0);
    QCOMPARE(f.w->reco->text(), "0 chr/min");
    QCOMPARE(f.w->nomeVc->text(), "(none)");
    QCOMPARE(f.w->Label2->text(), "1.00 %");
    QCOMPARE(f.w->nomeec->text(), "Eva");
    QCOMPARE(f.w->nFilez->text(), "[ 1 / 5 ]");
    f.dialogs->calls.clear();
    f.dialogs->inputAnswers = {QStringLiteral("Veloce")};
    f.w->Button5Click();
    f.typeRest(60000, true);                       // 1.43 % errors: no better than the stored 1 %
    QCOMPARE(f.dialogs->texts("input").size(), 1); // the speed record only
    // The next record made the key whole.
    QCOMPARE(f.stored(), (QStringList{"70", "1", "Veloce", "Eva"}));
    f.dialogs->calls.clear();
    f.w->Button5Click();
    QVERIFY(f.dialogs->texts("error").isEmpty());
    QCOMPARE(f.w->reco->text(), "70 chr/min");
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

void TestTestRecords::storesThroughTheWriter() {
    // The window as installed: every read, store and deletion goes through velotip-records,
    // here without privileges on the test's own store. Reaching the stored rate again breaks
    // it only if the offer crosses the pipe in extended precision.
    Fixture f;
    const QString file = f.dir.filePath(QStringLiteral("store.sqlite3"));
    f.store(1000, double(100.0L / 70.0L), QStringLiteral("Anna"), QStringLiteral("Bruno"));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    qunsetenv("VELOTIP_REGISTRY");
    ScopedSeam<RecordsStore, WriterRecordsStore> writer(QStringLiteral(VELOTIP_WRITER),
                                                        QStringList{"--store=" + file});
    f.dialogs->inputAnswers = {QStringLiteral("Nicolò")};
    f.start();
    QCOMPARE(f.w->reco->text(), "1000 chr/min");
    QCOMPARE(f.w->nomeec->text(), "Bruno");
    f.typeRest(60000, true);
    QCOMPARE(f.dialogs->calls.size(), 1);
    QCOMPARE(f.dialogs->calls[0].caption, "Nuovo record, 1.43 %!");
    QCOMPARE(f.w->nomeec->text(), "Nicolò");
    QCOMPARE(f.shownRecords, QStringList{"1000 chr/min|Anna|1.43 %|Nicolò"});
    qputenv("VELOTIP_REGISTRY", QFile::encodeName(file));
    QCOMPARE(f.stored(),
             (QStringList{"1000", Fixture::FormatRate(double(100.0L / 70.0L)), "Anna", "Nicolò"}));
    f.dialogs->calls.clear();
    f.dialogs->yesNoAnswer = Dialogs::IDYES;
    f.w->Button2Click();
    QCOMPARE(f.dialogs->texts("message"), QStringList{"Record cancellati."});
    QCOMPARE(f.stored(), QStringList());
}

void TestTestRecords::unbeatableStoredRateIsNoRecord_data() {
    QTest::addColumn<double>("rate");
    QTest::newRow("-1") << -1.0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
}

void TestTestRecords::unbeatableStoredRateIsNoRecord() {
    // A rate that no test could beat, or that is no number, is shown and treated as no error
    // record, on the way the installed program takes: through velotip-records.
    QFETCH(double, rate);
    Fixture f;
    const QString file = f.dir.filePath(QStringLiteral("store.sqlite3"));
    f.plantWhole(1000, rate, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    qunsetenv("VELOTIP_REGISTRY");
    ScopedSeam<RecordsStore, WriterRecordsStore> writer(QStringLiteral(VELOTIP_WRITER),
                                                        QStringList{"--store=" + file});
    f.dialogs->inputAnswers = {QStringLiteral("Chiara")};
    f.open();
    QCOMPARE(f.w->reco->text(), "1000 chr/min");
    QCOMPARE(f.w->Label2->text(), "[ ] %");
    QCOMPARE(f.w->nomeec->text(), "(none)");
    f.w->Button3Click();
    QCOMPARE(f.shownRecords, QStringList{"1000 chr/min|Anna|(none)|(none)"});
    f.w->Button5Click();
    f.typeRest(60000); // no error, slower than the speed record
    QCOMPARE(f.dialogs->calls.size(), 1);
    QCOMPARE(f.dialogs->calls[0].caption, "Nuovo record, 0.00 %!");
    QCOMPARE(f.w->Label2->text(), "0.00");
    QCOMPARE(f.w->nomeec->text(), "Chiara");
    QCOMPARE(f.shownRecords.last(), "1000 chr/min|Anna|0.00 %|Chiara");
    qputenv("VELOTIP_REGISTRY", QFile::encodeName(file));
    QCOMPARE(f.stored(), (QStringList{"1000", "0", "Anna", "Chiara"}));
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
    QCOMPARE(r.KeyFound(QStringLiteral("Software\\Brellinwork\\Velotip")), !erased);
    QVERIFY(r.KeyFound(QStringLiteral("Software\\Brellinwork")));
    // The running test keeps what it loaded.
    QCOMPARE(f.w->reco->text(), "312 chr/min");
    QCOMPARE(f.w->nomeVc->text(), "Anna");
    QVERIFY(f.w->Timer->isActive());
}

void TestTestRecords::erasedDuringTestKeepsTheKeyWhole() {
    Fixture f;
    f.store(1000, 5.0, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.start();
    f.dialogs->yesNoAnswer = Dialogs::IDYES;
    f.w->Button2Click();
    f.dialogs->inputAnswers = {QStringLiteral("Dario")};
    f.finish(60000); // slower than the loaded record, fewer errors
    // Only the error dialog was shown, yet the key came back with all four values: this
    // test's speed, without a holder.
    QCOMPARE(f.dialogs->texts("input").size(), 1);
    QCOMPARE(f.stored(), (QStringList{"70", "0", "", "Dario"}));
    f.w->Button5->click();
    QVERIFY(f.dialogs->texts("error").isEmpty());
    QCOMPARE(f.w->reco->text(), "70 chr/min");
}

void TestTestRecords::storeStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("outcome"); // %F stands for the store file
    QTest::addColumn<QString>("after");   // the store afterwards

    const QString readFail = QStringLiteral("Impossibile leggere l'archivio dei record %F: ");
    const QString writeFail = QStringLiteral("Impossibile scrivere l'archivio dei record %F: ");
    const QString busy = QStringLiteral("un altro programma lo tiene bloccato da più di 3 secondi");
    const QString notStore = QStringLiteral("non è un archivio di record");
    const QString refused =
        QStringLiteral("error: Failed to create key Software\\Brellinwork\\Velotip\\Easy. | 0");
    const QString loaded = QStringLiteral(" | 312 chr/min 2.50 % Anna Bruno | [ 1 / 5 ]");
    const QString none = QStringLiteral(" | 0 chr/min [ ] % (none) (none) | [ 1 / 5 ]");
    const QString unknown = QStringLiteral(". | ? chr/min [?] % ? ? | [ 1 / 5 ]");
    const QString bothDialogs = QStringLiteral(
        "input: Nuovo record, migliorato di 70 caratteri. / input: Nuovo record, 1.43 %! | 1");
    const auto notUpdated = [&](const QString& cause) {
        return QStringLiteral("message: I record non sono stati aggiornati: ") + readFail + cause +
               QStringLiteral(" / error: ") + readFail + cause + QStringLiteral(". | 1");
    };
    const QString shown = QStringLiteral(" | 312 chr/min Anna 2.50 % Bruno");
    const QString noRecords = QStringLiteral(" | (none) (none) (none) (none)");
    const QString erased = QStringLiteral("message: Record cancellati.");
    const QString notErased = QStringLiteral("message: Record NON Cancellati. ") + writeFail;
    const QString unchanged = QStringLiteral("unchanged");

    struct Row {
        const char* state;
        QString prepare, store, storeAfter, records, cancella, cancellaAfter;
    };
    const Row rows[] = {
        {"absent file", none, bothDialogs, "70 1.43 Veloce Preciso", noRecords, erased, "no file"},
        {"empty file", none, bothDialogs, "70 1.43 Veloce Preciso", noRecords, erased, unchanged},
        {"random bytes", readFail + notStore + unknown, notUpdated(notStore), unchanged,
         readFail + notStore + ". | ? ? ? ?", notErased + notStore, unchanged},
        {"another file type", readFail + notStore + unknown, notUpdated(notStore), unchanged,
         readFail + notStore + ". | ? ? ? ?", notErased + notStore, unchanged},
        {"busy past the wait", readFail + busy + unknown, notUpdated(busy), unchanged,
         readFail + busy + ". | ? ? ? ?", notErased + busy, unchanged},
        // Without the right to write, the records are not there for this user: no error, no
        // name dialog, and storing is refused before anything is created.
        {"read-only file", none, refused, unchanged, noRecords, notErased + "permesso negato",
         unchanged},
        {"read-only folder", none, refused, unchanged, noRecords, notErased + "permesso negato",
         unchanged},
        {"no file, read-only folder", none, refused, "no file", noRecords, erased, "no file"},
        {"full disk", loaded,
         "input: Nuovo record, 1.43 %! / error: " + writeFail + "il disco è pieno. | 0", unchanged,
         shown, notErased + "il disco è pieno", unchanged},
        {"partial level key",
         "Failed to get data for 'Record' | 0 chr/min 1.00 % (none) Eva | [ 1 / 5 ]",
         "input: Nuovo record, migliorato di 70 caratteri. | 1", "70 1.00 Veloce Eva",
         "Failed to get data for 'Record' | (none)  1.00 % Eva", erased, "absent"},
    };
    for (const Row& row : rows) {
        const QString state = QString::fromLatin1(row.state);
        QTest::addRow("%s, preparing", row.state) << state << "prepare" << row.prepare << unchanged;
        QTest::addRow("%s, storing", row.state) << state << "store" << row.store << row.storeAfter;
        QTest::addRow("%s, Records window", row.state)
            << state << "records" << row.records << unchanged;
        QTest::addRow("%s, Cancella Record", row.state)
            << state << "cancella" << row.cancella << row.cancellaAfter;
    }
}

void TestTestRecords::storeStates() {
    QFETCH(QString, state);
    QFETCH(QString, operation);
    QFETCH(QString, outcome);
    QFETCH(QString, after);
    Fixture f;
    StoreState store(state, f.dir.path());
    if (store.skip)
        QSKIP(store.skip);
    ScopedSeam<StoreBusyWait, FakeStoreBusyWait> wait;
    outcome.replace(QLatin1String("%F"), store.file);
    if (!store.existed && operation != QLatin1String("store"))
        after.replace(QLatin1String("unchanged"), QLatin1String("no file"));

    QString seen;
    if (operation == QLatin1String("prepare")) {
        f.open();
        seen = QStringList{f.dialogs->texts("error").join(QStringLiteral(" / ")),
                           QStringList{f.w->reco->text(), f.w->Label2->text(), f.w->nomeVc->text(),
                                       f.w->nomeec->text()}
                               .join(QLatin1Char(' ')),
                           f.w->nFilez->text()}
                   .join(QStringLiteral(" | "));
    } else if (operation == QLatin1String("store")) {
        f.start();
        f.dialogs->calls.clear();
        f.dialogs->inputAnswers = {QStringLiteral("Veloce"), QStringLiteral("Preciso")};
        f.typeRest(60000, true);
        seen = callsText(f.dialogs->calls) + QStringLiteral(" | ") +
               QString::number(f.shownRecords.size());
    } else if (operation == QLatin1String("records")) {
        Ttten w;
        w.show();
        seen =
            f.dialogs->texts("error").join(QStringLiteral(" / ")) + QStringLiteral(" | ") +
            QStringList{w.eVrec->text(), w.eVname->text(), w.eErec->text(), w.eEname->text()}.join(
                QLatin1Char(' '));
    } else {
        f.open();
        f.dialogs->calls.clear();
        f.dialogs->yesNoAnswer = Dialogs::IDYES;
        f.w->Button2Click();
        f.dialogs->calls.removeFirst(); // the question
        seen = callsText(f.dialogs->calls);
    }
    QCOMPARE(seen, outcome);
    // Every request went to the writer, told how long it may wait for a busy store.
    QVERIFY(wait->asked > 0);

    QFile file(store.file);
    const bool same =
        store.existed && file.open(QIODevice::ReadOnly) && file.readAll() == store.before;
    file.close();
    store.release();
    QCOMPARE(same ? QStringLiteral("unchanged") : storeAfter(store.file, store.before, false),
             after);
    // Nothing is left half done beside it.
    QVERIFY(!QFileInfo::exists(store.file + QStringLiteral("-journal")));
}

void TestTestRecords::writeLockAtTheEnd() {
    // Another copy keeps the write lock from the middle of the test on: the records were read,
    // the dialogs come, and storing waits the stated time, then reports and stores nothing.
    Fixture f;
    f.store(312, 2.5, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    const QString file = f.dir.filePath(QStringLiteral("store.sqlite3"));
    f.start();
    sqlite3* lock = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &lock, SQLITE_OPEN_READWRITE, nullptr);
    QCOMPARE(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ScopedSeam<StoreBusyWait, FakeStoreBusyWait> wait;
    f.dialogs->inputAnswers = {QStringLiteral("Preciso")};
    f.typeRest(60000, true);
    QCOMPARE(f.dialogs->texts("input"), QStringList{"Complimenti! Inserisci il tuo nome:"});
    QCOMPARE(f.dialogs->texts("error"),
             QStringList{"Impossibile scrivere l'archivio dei record " + file +
                         ": un altro programma lo tiene bloccato da più di 3 secondi."});
    QCOMPARE(wait->asked, 2);                // the check, then the offer that found the store busy
    QCOMPARE(f.w->Label2->text(), "2.50 %"); // not taken for a record
    QVERIFY(f.w->Finished);
    sqlite3_close_v2(lock);
    QCOMPARE(f.stored(), (QStringList{"312", "2.5", "Anna", "Bruno"}));
}

void TestTestRecords::twoCopiesFinishing_data() {
    // Each copy answers two dialogs (speed, then errors); a letter answers the next dialog of
    // that copy, and a copy stores right after its second answer.
    QTest::addColumn<QString>("order");
    for (const char* order : {"AABB", "ABAB", "ABBA", "BAAB", "BABA", "BBAA"})
        QTest::newRow(order) << QString::fromLatin1(order);
}

void TestTestRecords::twoCopiesFinishing() {
    QFETCH(QString, order);
    // A is faster (140 chr/min, 1.43 % errors), B more accurate (105 chr/min, no error); both
    // beat the stored 100 chr/min and 5 %.
    Fixture f;
    f.store(100, 5.0, QStringLiteral("Old"), QStringLiteral("Old"));
    const QString file = f.dir.filePath(QStringLiteral("store.sqlite3"));
    QProcess a, b;
    a.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--finish"), file, QStringLiteral("A"), QStringLiteral("30000"),
             QStringLiteral("1")});
    b.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--finish"), file, QStringLiteral("B"), QStringLiteral("40000"),
             QStringLiteral("0")});
    const auto nextLine = [](QProcess& p) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(30000))
                return QStringLiteral("(nothing)");
        return QString::fromUtf8(p.readLine()).trimmed();
    };
    // Both have read the old records and wait in their first dialog before anyone answers.
    QCOMPARE(nextLine(a), QStringLiteral("input: speed"));
    QCOMPARE(nextLine(b), QStringLiteral("input: speed"));
    QMap<QChar, int> answered;
    for (const QChar copy : order) {
        QProcess& p = copy == QLatin1Char('A') ? a : b;
        const int n = ++answered[copy];
        if (n == 2)
            QCOMPARE(nextLine(p), QStringLiteral("input: errors"));
        p.write(QStringLiteral("%1-%2\n").arg(copy).arg(n).toUtf8());
        if (n == 2)
            QVERIFY(p.waitForFinished(30000)); // it has stored before the next answer
    }
    const QString secondAnswered = order.right(1);
    const QString aRest = QString::fromUtf8(a.readAllStandardOutput()).trimmed();
    const QString bRest = QString::fromUtf8(b.readAllStandardOutput()).trimmed();
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    // The copy that stored second finds one of its pairs beaten and says so.
    const QString speedBeaten = QStringLiteral(
        "message: Record già superato: nel frattempo è stata registrata una velocità migliore. "
        "Il tuo record di velocità non è stato salvato.");
    const QString rateBeaten = QStringLiteral(
        "message: Record già superato: nel frattempo è stata registrata una percentuale di "
        "errori più bassa. Il tuo record di errori non è stato salvato.");
    QCOMPARE(aRest, secondAnswered == QLatin1String("A") ? rateBeaten : QString());
    QCOMPARE(bRest, secondAnswered == QLatin1String("B") ? speedBeaten : QString());
    // Whatever the order: the best of each pair, each with its own holder.
    QCOMPARE(f.stored(), (QStringList{"140", "0", "A-1", "B-2"}));
}

// --finish STORE NAME MS ERRORS: one copy of the Test window that finishes a test in MS
// milliseconds, with one error when ERRORS is 1. Each name dialog says "input: speed" or
// "input: errors" on stdout and takes its answer from stdin; what the copy shows afterwards
// goes to stdout as "message: ...".
int runFinishingCopy(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 6)
        return 2;
    Fixture f;
    qputenv("VELOTIP_REGISTRY", argv[2]);
    f.start();
    f.dialogs->onInput = [&f] {
        const bool speed = f.dialogs->calls.last().caption.contains(QLatin1String("migliorato"));
        std::printf("input: %s\n", speed ? "speed" : "errors");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        f.dialogs->inputAnswers.prepend(QString::fromStdString(line));
    };
    f.typeRest(uint32_t(std::atoi(argv[4])), std::atoi(argv[5]) == 1);
    for (const auto& call : f.dialogs->calls)
        if (call.kind != QLatin1String("input"))
            std::printf("%s: %s\n", qPrintable(call.kind), call.text.toUtf8().constData());
    return 0;
}

// A whole Easy test typed key by key in each language setting: the live figures, the titles of
// the record dialogs, the Test window's records and the Records window that follows keep their
// dot and their two decimals.
void TestTestRecords::figuresInEveryLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    for (const QByteArray& locale : FigureLocales())
        QTest::newRow(locale.constData()) << locale;
}

void TestTestRecords::figuresInEveryLocale() {
    QFETCH(QByteArray, locale);
    const ScopedLocale session(locale);
    QVERIFY2(session.ok(), "locale not compiled: run tools/locales.sh and set LOCPATH");
    Fixture f(32); // five sentences of 32 characters
    f.store(10, 2.5, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    f.dialogs->inputAnswers = {QStringLiteral("Veloce"), QStringLiteral("Preciso")};
    f.start();
    QCOMPARE(f.w->reco->text(), "10 chr/min");
    QCOMPARE(f.w->Label2->text(), "2.50 %");

    f.tick->advance(26000);
    QTest::keyClicks(f.w->txtWrite, f.w->labView->text());
    QCOMPARE(f.w->vres->text(), "73.85 chr/min"); // 32 characters in 26 s
    QCOMPARE(f.w->atEr->text(), "0.00 %");
    const QString second = f.w->labView->text();
    QTest::keyClicks(f.w->txtWrite, second.left(3));
    QTest::keyClick(f.w->txtWrite, Qt::Key_NumberSign);
    QCOMPARE(f.w->atEr->text(), "2.78 %"); // one error in 36
    QTest::keyClick(f.w->txtWrite, Qt::Key_Backspace);
    QCOMPARE(f.w->atEr->text(), "2.86 %"); // one in 35
    QTest::keyClicks(f.w->txtWrite, second.mid(3));
    f.typeRest(94000); // two minutes in all

    QCOMPARE(f.w->vres->text(), "80 chr/min");
    QCOMPARE(f.w->atEr->text(), "0.63 %"); // one in 160
    QCOMPARE(f.dialogs->calls.size(), 2);
    QCOMPARE(f.dialogs->calls[0].caption, "Nuovo record, migliorato di 70 caratteri.");
    QCOMPARE(f.dialogs->calls[1].caption, "Nuovo record, 0.63 %!");
    QCOMPARE(f.w->Label2->text(), "0.63");
    QCOMPARE(f.shownRecords, QStringList{"80 chr/min|Veloce|0.63 %|Preciso"});
    QCOMPARE(f.stored(), (QStringList{"80", "0.625", "Veloce", "Preciso"}));
    f.w->Button5Click(); // the next preparation reads them back
    QCOMPARE(f.w->Label2->text(), "0.63 %");
    QCOMPARE(f.w->reco->text(), "80 chr/min");
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--finish") == 0)
        return runFinishingCopy(argc, argv);
    QApplication app(argc, argv);
    TestTestRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testrecords.moc"
