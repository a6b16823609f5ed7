// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// velotip-records run as a program, without privileges, on stores in a test's folder: hostile
// requests and files that are not what they should be change nothing; busy, damaged and
// missing stores answer clearly; two writers at once and a kill at any step leave every level
// whole. Then the program's records store over it, the windows' side of the protocol.
#include "Exceptions.h"
#include "Hive.h"
#include "RegistryRecordsStore.h"
#include "WriterRecordsStore.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kWriter = QStringLiteral(VELOTIP_WRITER);

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
};

QByteArray ReadFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

const char* kOffer412 = "speed 1 412 416461\nrate 1 1.8p+1 426561\n"; // 412 Ada, 3 % Bea

} // namespace

class TestRecordsWriter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void hostileRequestsChangeNothing_data();
    void hostileRequestsChangeNothing();
    void environmentIsIgnored();
    void unsafeFilesAreRefused_data();
    void unsafeFilesAreRefused();
    void storeStates_data();
    void storeStates();
    void twoWritersAtOnce();
    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void programStoreAgreesWithDirectStore();
    void programStoreReportsInItalian_data();
    void programStoreReportsInItalian();

private:
    QStringList options() const;
    Run run(const QStringList& args, const QByteArray& input = {},
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    void makeStore(const QByteArray& offer = kOffer412, const QString& level = "Easy");

    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_, store_;
};

void TestRecordsWriter::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    folder_ = dir_->filePath("records");
    QVERIFY(QDir().mkdir(folder_));
    QVERIFY(::chmod(folder_.toUtf8().constData(), 0770) == 0);
    store_ = folder_ + "/registry.sqlite3";
}

QStringList TestRecordsWriter::options() const {
    return {"--store=" + store_, "--wait-ms=200"};
}

Run TestRecordsWriter::run(const QStringList& args, const QByteArray& input,
                           const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kWriter, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(20000);
    return {p.exitCode(), p.exitStatus() == QProcess::CrashExit, p.readAllStandardOutput()};
}

// A store the way the administrator's set-up leaves it (an empty file with the right mode),
// holding the given offer.
void TestRecordsWriter::makeStore(const QByteArray& offer, const QString& level) {
    if (!QFile::exists(store_)) {
        QFile f(store_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chmod(store_.toUtf8().constData(), 0660) == 0);
    }
    const Run r = run(options() << "1"
                                << "offer" << level,
                      offer);
    QCOMPARE(r.out, QByteArray("velotip-records 1\noffered 1 1\n"));
}

void TestRecordsWriter::hostileRequestsChangeNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray head = "velotip-records 1\nerror bad-request request ";
    const QStringList offer = {"1", "offer", "Easy"};
    QTest::newRow("unknown version")
        << QStringList{"9", "delete-all"} << QByteArray() << head + "unknown-version\n";
    QTest::newRow("level with SQL") << QStringList{"1", "offer", "Easy';DROP TABLE vals;--"}
                                    << QByteArray(kOffer412) << head + "bad-level\n";
    QTest::newRow("negative speed")
        << offer << QByteArray("speed 1 -5 -\nrate 0 0p+0 -\n") << head + "bad-speed\n";
    QTest::newRow("huge speed") << offer << QByteArray("speed 1 99999999999 -\nrate 0 0p+0 -\n")
                                << head + "bad-speed\n";
    QTest::newRow("rate not a number")
        << offer << QByteArray("speed 0 5 -\nrate 1 nan -\n") << head + "bad-rate\n";
    QTest::newRow("rate infinite")
        << offer << QByteArray("speed 0 5 -\nrate 1 inf -\n") << head + "bad-rate\n";
    QTest::newRow("name not text")
        << offer << QByteArray("speed 1 999 410041\nrate 0 0p+0 -\n") << head + "bad-name\n";
    QTest::newRow("name too long")
        << offer
        << "speed 1 999 " + QByteArray(2 * (int(kMaxHolderBytes) + 1), 'a') + "\nrate 0 0p+0 -\n"
        << head + "bad-name\n";
    QTest::newRow("truncated") << offer << QByteArray("speed 1 999 41") << head + "bad-offer\n";
    QTest::newRow("oversized") << offer << QByteArray(int(kMaxRequestBytes) * 4, 'x')
                               << head + "too-long\n";
    QTest::newRow("unknown option") << QStringList{"--registry=/etc/passwd", "1", "delete-all"}
                                    << QByteArray() << head + "bad-option\n";
}

void TestRecordsWriter::hostileRequestsChangeNothing() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, reply);
    makeStore();
    const QByteArray before = ReadFile(store_);
    const Run r = run(options() + args, input);
    QVERIFY(!r.crashed);
    QCOMPARE(r.out, reply);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(ReadFile(store_), before);
}

void TestRecordsWriter::environmentIsIgnored() {
    makeStore();
    // Variables that would move SQLite's temporary files, the locale's decimal comma and a flood
    // of others: the writer clears them all before it reads anything.
    QProcessEnvironment env;
    env.insert("TMPDIR", "/nonexistent");
    env.insert("SQLITE_TMPDIR", "/nonexistent");
    env.insert("LC_ALL", "it_IT.UTF-8");
    env.insert("HOME", dir_->path());
    for (int i = 0; i < 3000; ++i)
        env.insert(QStringLiteral("VELOTIP_FLOOD_%1").arg(i), QString(100, QLatin1Char('x')));
    const Run r = run(options() << "1"
                                << "offer"
                                << "Easy",
                      "speed 1 500 416461\nrate 1 1p+0 -\n", env);
    QCOMPARE(r.out, QByteArray("velotip-records 1\noffered 1 1\n"));
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             QByteArray("velotip-records 1\nlevel Easy present 4:f4010000 3:000000000000f03f "
                        "1:41646100 1:00\n"));
}

void TestRecordsWriter::unsafeFilesAreRefused_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("store is a symlink") << "symlink" << QByteArray("unsafe store symlink");
    QTest::newRow("store open to others") << "mode0666" << QByteArray("unsafe store mode");
    QTest::newRow("store readable by others") << "mode0664" << QByteArray("unsafe store mode");
    QTest::newRow("store executable") << "mode0770" << QByteArray("unsafe store mode");
    QTest::newRow("store with a second name") << "hardlink" << QByteArray("unsafe store links");
    QTest::newRow("store is a folder") << "folder" << QByteArray("unsafe store not-a-file");
    QTest::newRow("store is a FIFO") << "fifo" << QByteArray("unsafe store not-a-file");
    QTest::newRow("journal is a symlink") << "journal" << QByteArray("unsafe journal symlink");
    QTest::newRow("folder writable by others") << "folder0777" << QByteArray("unsafe folder mode");
    QTest::newRow("folder is a symlink") << "foldersymlink" << QByteArray("unsafe folder symlink");
    QTest::newRow("store of another user") << "owner" << QByteArray("unsafe store owner");
    QTest::newRow("store of another group") << "group" << QByteArray("unsafe store group");
    QTest::newRow("folder of another user") << "folderowner" << QByteArray("unsafe folder owner");
}

void TestRecordsWriter::unsafeFilesAreRefused() {
    QFETCH(QString, change);
    QFETCH(QByteArray, error);
    makeStore();
    const QByteArray path = store_.toUtf8();
    const QByteArray folder = folder_.toUtf8();
    // What a symbolic link or a second name would lead the writer to: a file of the user's own.
    const QString victim = dir_->filePath("victim");
    QFile::copy(store_, victim);
    if ((change == "owner" || change == "group" || change == "folderowner") && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    if (change == "symlink") {
        QVERIFY(QFile::remove(store_) && ::symlink(victim.toUtf8().constData(), path) == 0);
    } else if (change.startsWith("mode")) {
        QVERIFY(::chmod(path, mode_t(change.mid(4).toInt(nullptr, 8))) == 0);
    } else if (change == "hardlink") {
        QVERIFY(::link(path, dir_->filePath("second").toUtf8().constData()) == 0);
    } else if (change == "folder") {
        QVERIFY(QFile::remove(store_) && QDir().mkdir(store_));
    } else if (change == "fifo") {
        QVERIFY(QFile::remove(store_) && ::mkfifo(path, 0660) == 0);
    } else if (change == "journal") {
        QVERIFY(::symlink(victim.toUtf8().constData(), path + "-journal") == 0);
    } else if (change == "folder0777") {
        QVERIFY(::chmod(folder, 0777) == 0);
    } else if (change == "foldersymlink") {
        const QString real = dir_->filePath("real");
        QVERIFY(QDir().rename(folder_, real) && ::symlink(real.toUtf8().constData(), folder) == 0);
    } else if (change == "owner") {
        QVERIFY(::chown(path, 65534, uid_t(-1)) == 0);
    } else if (change == "group") {
        QVERIFY(::chown(path, uid_t(-1), 65534) == 0);
    } else if (change == "folderowner") {
        QVERIFY(::chown(folder, 65534, uid_t(-1)) == 0);
    }
    const QByteArray victimBefore = ReadFile(victim);
    // Reading a FIFO would wait for a writer.
    const QByteArray storeBefore = change == "fifo" ? QByteArray() : ReadFile(store_);
    const QByteArray refused = "velotip-records 1\nerror " + error + "\n";
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             refused);
    QCOMPARE(run(options() << "1"
                           << "offer"
                           << "Easy",
                 "speed 1 9999 58\nrate 1 0p+0 58\n")
                 .out,
             refused);
    QCOMPARE(run(options() << "1"
                           << "delete-all")
                 .out,
             refused);
    QCOMPARE(run(options() << "1"
                           << "check"
                           << "Easy")
                 .out,
             refused);
    QCOMPARE(ReadFile(victim), victimBefore);
    if (change != "fifo")
        QCOMPARE(ReadFile(store_), storeBefore);
}

void TestRecordsWriter::storeStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("offer");
    QTest::addColumn<QByteArray>("deleteAll");
    const QByteArray head = "velotip-records 1\n";
    QTest::newRow("missing") << "missing" << head + "level Easy absent\n"
                             << head + "error missing\n"
                             << head + "deleted\n";
    QTest::newRow("empty") << "empty" << head + "level Easy absent\n"
                           << head + "offered 1 1\n"
                           << head + "deleted\n";
    QTest::newRow("locked for writing") << "write-locked" << head + "level Easy absent\n"
                                        << head + "error busy\n"
                                        << head + "error busy\n";
    QTest::newRow("locked whole") << "exclusive" << head + "error busy\n"
                                  << head + "error busy\n"
                                  << head + "error busy\n";
    QTest::newRow("another program's database") << "other" << head + "error not-a-store\n"
                                                << head + "error not-a-store\n"
                                                << head + "error not-a-store\n";
    QTest::newRow("damaged") << "damaged" << head + "error damaged\n"
                             << head + "error damaged\n"
                             << head + "error damaged\n";
    QTest::newRow("not a database") << "text" << head + "error not-a-store\n"
                                    << head + "error not-a-store\n"
                                    << head + "error not-a-store\n";
}

void TestRecordsWriter::storeStates() {
    QFETCH(QString, state);
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, offer);
    QFETCH(QByteArray, deleteAll);
    sqlite3* db = nullptr;
    auto exec = [&](const char* sql) {
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    };
    if (state != "missing") {
        QFile f(store_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (state == "text")
            f.write("Easy=412 Ada\n");
        f.close();
        QVERIFY(::chmod(store_.toUtf8().constData(), 0660) == 0);
    }
    if (state == "write-locked" || state == "exclusive" || state == "other" || state == "damaged") {
        QCOMPARE(sqlite3_open(store_.toUtf8().constData(), &db), SQLITE_OK);
        exec(state == "other" ? "CREATE TABLE scores (who TEXT)" : kHiveSchema);
    }
    // Read before locking: closing any descriptor of the file drops this process's locks.
    QByteArray before = ReadFile(store_);
    if (db) {
        if (state == "write-locked")
            exec("BEGIN IMMEDIATE");
        if (state == "exclusive")
            exec("BEGIN EXCLUSIVE");
    }
    if (state == "damaged") {
        sqlite3_close(db);
        db = nullptr;
        QFile f(store_);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Every page but the first, which names the tables.
        const qint64 size = f.size();
        QVERIFY(size > 4096);
        f.seek(4096);
        f.write(QByteArray(int(size - 4096), '\xa5'));
        f.close();
        before = ReadFile(store_);
    }
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             read);
    QCOMPARE(run(options() << "1"
                           << "offer"
                           << "Easy",
                 kOffer412)
                 .out,
             offer);
    QCOMPARE(run(options() << "1"
                           << "delete-all")
                 .out,
             deleteAll);
    if (state != "empty")
        QCOMPARE(ReadFile(store_), before);
    sqlite3_close(db);
}

void TestRecordsWriter::twoWritersAtOnce() {
    // Each round, two finished tests offer at the same moment; whichever runs second compares
    // with what the first stored. The level ends with the better of each pair and its holder.
    for (int round = 0; round < 8; ++round) {
        QFile::remove(store_);
        makeStore("speed 1 100 4f6c64\nrate 1 1p+3 4f6c64\n"); // 100 Old, 8 % Old
        QProcess a, b;
        for (QProcess* p : {&a, &b})
            p->start(kWriter, options() << "--wait-ms=5000"
                                        << "1"
                                        << "offer"
                                        << "Easy");
        a.write("speed 1 300 41\nrate 1 1p+1 41\n"); // 300 A, 2 % A
        b.write("speed 1 200 42\nrate 1 1p+0 42\n"); // 200 B, 1 % B
        for (QProcess* p : {&a, &b})
            p->closeWriteChannel();
        QVERIFY(a.waitForFinished(10000) && b.waitForFinished(10000));
        const QByteArray ra = a.readAllStandardOutput(), rb = b.readAllStandardOutput();
        QVERIFY2(ra.contains("offered 1 ") && rb.contains("offered "), ra + rb);
        QCOMPARE(run(options() << "1"
                               << "read"
                               << "Easy")
                     .out,
                 QByteArray("velotip-records 1\nlevel Easy present 4:2c010000 "
                            "3:000000000000f03f 1:4100 1:4200\n"));
    }
}

void TestRecordsWriter::killedAtEveryStep_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("stored");
    QTest::newRow("locked") << "locked" << false;
    QTest::newRow("first value written") << "value written" << false;
    QTest::newRow("committing") << "committing" << false;
    QTest::newRow("committed") << "committed" << true;
}

void TestRecordsWriter::killedAtEveryStep() {
    QFETCH(QString, step);
    QFETCH(bool, stored);
    makeStore("speed 1 100 4f6c64\nrate 1 1p+3 4f6c64\n", "Medium");
    const QByteArray before = run(options() << "1"
                                            << "read"
                                            << "Medium"
                                            << "Hard")
                                  .out;
    const QByteArray offer = "speed 1 400 4e756f766f\nrate 1 1p-1 4e756f7661\n";
    for (const char* level : {"Medium", "Hard"}) {
        const Run r = run(options() << "--stop-at=" + step << "1"
                                    << "offer" << level,
                          offer);
        QVERIFY2(r.crashed && r.out.isEmpty(), r.out);
    }
    const QByteArray after = run(options() << "1"
                                           << "read"
                                           << "Medium"
                                           << "Hard")
                                 .out;
    if (!stored) {
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(after, QByteArray("velotip-records 1\n"
                               "level Medium present 4:90010000 3:000000000000e03f "
                               "1:4e756f766f00 1:4e756f766100\n"
                               "level Hard present 4:90010000 3:000000000000e03f "
                               "1:4e756f766f00 1:4e756f766100\n"));
}

void TestRecordsWriter::programStoreAgreesWithDirectStore() {
    // The windows' records store over the writer reads, stores and deletes what the store that
    // opens the file itself does, with the same readings of odd values.
    makeStore();
    WriterRecordsStore store(kWriter, options());
    RecordOffer offer;
    offer.speed = offer.rate = true;
    offer.speedValue = 500;
    offer.speedHolder = QStringLiteral("Nicolò €");
    offer.rateValue = 0.25L;
    offer.rateHolder = QStringLiteral("Ж");
    store.CheckWritable("Hard");
    const RecordsStored stored = store.Offer("Hard", offer);
    QVERIFY(stored.speed && stored.rate);
    {
        auto hive = std::unique_ptr<Hive>();
        QCOMPARE(Hive::Open(store_, Hive::Mode::Existing, hive), reg::ERROR_SUCCESS);
        Hive::Key key = 0;
        QCOMPARE(hive->CreateKey(Hive::Root(), "Software\\Brellinwork\\Velotip\\Medium", key),
                 reg::ERROR_SUCCESS);
        QCOMPARE(hive->SetValue(key, "Record", reg::REG_SZ, "12"), reg::ERROR_SUCCESS);
    }
    qputenv("VELOTIP_REGISTRY", store_.toUtf8());
    const RecordsRead direct = RegistryRecordsStore().ReadLevels(RecordLevels());
    qunsetenv("VELOTIP_REGISTRY");
    const RecordsRead viaWriter = store.ReadLevels(RecordLevels());
    QCOMPARE(viaWriter.unavailable, QString());
    QCOMPARE(viaWriter.levels.size(), direct.levels.size());
    for (qsizetype i = 0; i < direct.levels.size(); ++i) {
        const LevelRecords& d = direct.levels[i];
        const LevelRecords& w = viaWriter.levels[i];
        QCOMPARE(w.found, d.found);
        QCOMPARE(w.speed.value, d.speed.value);
        QCOMPARE(w.speed.problem, d.speed.problem);
        QCOMPARE(w.rate.value, d.rate.value);
        QCOMPARE(w.speedHolder.value, d.speedHolder.value);
        QCOMPARE(w.rateHolder.value, d.rateHolder.value);
    }
    QCOMPARE(viaWriter.levels[1].speed.problem, QStringLiteral("Invalid data type for 'Record'"));
    QCOMPARE(viaWriter.levels[2].speedHolder.value, std::optional<QString>("Nicolò €"));
    QCOMPARE(viaWriter.levels[2].rateHolder.value, std::optional<QString>("?"));
    QCOMPARE(store.DeleteAll(), QString());
    for (const LevelRecords& level : store.ReadLevels(RecordLevels()).levels)
        QVERIFY(!level.found);
}

void TestRecordsWriter::programStoreReportsInItalian_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("message");
    QTest::newRow("writer missing") << "/nonexistent/velotip-records"
                                    << "I record non sono disponibili: manca il programma "
                                       "/nonexistent/velotip-records che li legge e li scrive "
                                       "(reinstallare Velotip).";
    QTest::newRow("garbage answer") << "printf '<b>velotip-records 1</b>\\n'"
                                    << "I record non sono disponibili: velotip-records ha dato "
                                       "una risposta non valida.";
    QTest::newRow("crash") << "kill -SEGV $$"
                           << QString::fromUtf8("I record non sono disponibili: velotip-records "
                                                "si è interrotto senza rispondere.");
    QTest::newRow("no answer in time") << "exec sleep 30"
                                       << "I record non sono disponibili: velotip-records non "
                                          "ha risposto entro 0.3 secondi.";
    QTest::newRow("store missing") << "printf 'velotip-records 1\\nerror missing\\n'"
                                   << "L'archivio dei record /var/lib/velotip/registry.sqlite3 "
                                      "non esiste: l'amministratore lo crea con "
                                      "\"velotip-records --init\" o reinstallando Velotip.";
    QTest::newRow("store unsafe") << "printf 'velotip-records 1\\nerror unsafe store symlink\\n'"
                                  << "L'archivio dei record /var/lib/velotip/registry.sqlite3 non "
                                     "viene usato perché il file è un collegamento simbolico: "
                                     "l'amministratore lo sistema con \"velotip-records --init\".";
    QTest::newRow("writer not installed with its group")
        << "printf 'velotip-records 1\\nerror denied\\n'"
        << "Il sistema non permette a velotip-records di usare l'archivio dei record "
           "/var/lib/velotip/registry.sqlite3: il programma non è installato con il gruppo "
           "velotip.";
}

void TestRecordsWriter::programStoreReportsInItalian() {
    QFETCH(QString, writer);
    QFETCH(QString, message);
    QString program = writer;
    if (!writer.startsWith('/')) {
        // A stand-in writer: a script that answers as given, whatever it is asked.
        program = dir_->filePath("writer.sh");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + writer.toUtf8() + "\n");
        script.close();
        QVERIFY(::chmod(program.toUtf8().constData(), 0755) == 0);
    }
    WriterRecordsStore store(program);
    store.SetAnswerWait(300);
    QCOMPARE(store.ReadLevels({"Easy"}).unavailable, message);
    QCOMPARE(store.DeleteAll(), message);
    try {
        store.Offer("Easy", RecordOffer{true, 5, "A", true, 1, "B"});
        QFAIL("an offer that could not be stored returned");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), message);
    }
}

QTEST_GUILESS_MAIN(TestRecordsWriter)
#include "tst_records_writer.moc"
