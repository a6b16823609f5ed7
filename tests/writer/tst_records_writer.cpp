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
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Path of the writer program under test, taken from the VELOTIP_WRITER build macro; every run and
// QProcess in this file starts it, apart from the tests that copy it elsewhere or put a script in
// its place.
const QString kWriter = QStringLiteral(VELOTIP_WRITER);

// Outcome of one writer run as run() fills it: the exit code, whether QProcess saw a crash exit
// (which is how killedAtEveryStep recognises a --stop-at kill) and everything written to standard
// output.
struct Run {
    int exitCode = -1;
    bool crashed = false;
    // Standard output only: standard error stays in its own QProcess channel and is never read, so
    // the expected replies below never include diagnostics.
    QByteArray out;
};

QByteArray ReadFile(const QString& file) {
    QFile f(file);
    // A file that cannot be opened reads as a fixed marker rather than empty, so a before/after
    // comparison of a missing or unreadable file still compares equal instead of failing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A line of /proc/<pid>/status, without its name.
QByteArray ProcessStatus(qint64 pid, const QByteArray& name) {
    // /proc status lines read "Name:\tvalue". Matching on name plus ':' keeps "Uid" from matching
    // a longer field name.
    for (const QByteArray& line : ReadFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    // Empty when the process or the field is gone, so QTRY_COMPARE_WITH_TIMEOUT keeps polling
    // instead of failing on the first read.
    return {};
}

// Becomes a caller with the given ids: a user who runs the installed writer.
void BecomeCaller(uid_t id) {
    ::setgroups(0, nullptr);
    ::setresgid(id, id, id);
    ::setresuid(id, id, id);
}

// Default offer for makeStore and for most requests below: a speed line and a rate line. The rate
// is in C hexadecimal float notation, 0x1.8p+1 = 1.5 × 2 = 3.
const char* kOffer412 = "speed 1 412 416461\nrate 1 1.8p+1 426561\n"; // 412 Ada, 3 % Bea

} // namespace

// QtTest runs each private slot as a test and calls init() before each one, so every test starts
// in a new temporary folder with no store in it.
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
    void heldTurnsAnswerClearly_data();
    void heldTurnsAnswerClearly();
    void fewDescriptorsAnswerClearly_data();
    void fewDescriptorsAnswerClearly();
    void initMakesAFreshStore();
    void installedWriterIsNotTheCallers();
    void ownCopyInAUsersFolder_data();
    void ownCopyInAUsersFolder();
    void ownCopyThroughTheInstalledWriter();
    void programStoreAgreesWithDirectStore();
    void programStoreReportsInItalian_data();
    void programStoreReportsInItalian();

private:
    // Options every run shares. The short lock wait keeps the busy cases fast; twoWritersAtOnce
    // appends a longer --wait-ms after these.
    QStringList options() const;
    Run run(const QStringList& args, const QByteArray& input = {},
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    void makeStore(const QByteArray& offer = kOffer412, const QString& level = "Easy");

    // Replaced in each init(); the previous QTemporaryDir is destroyed then and removes the last
    // test's files with it.
    std::unique_ptr<QTemporaryDir> dir_;
    // folder_ is the records folder inside dir_; store_ is the store's path in it. The lock files
    // the writer uses are named by appending to store_.
    QString folder_, store_;
};

void TestRecordsWriter::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    folder_ = dir_->filePath("records");
    QVERIFY(QDir().mkdir(folder_));
    // Mode 0700, because the writer refuses a folder that its group or others may write (see the
    // folder0770 and folder0777 rows).
    QVERIFY(::chmod(folder_.toUtf8().constData(), 0700) == 0);
    store_ = folder_ + "/registry.sqlite3";
}

QStringList TestRecordsWriter::options() const {
    // Each test adds the protocol version, the request and its arguments after these two options.
    return {"--store=" + store_, "--wait-ms=200"};
}

Run TestRecordsWriter::run(const QStringList& args, const QByteArray& input,
                           const QProcessEnvironment& env) {
    // Writing before the process has started is fine: QProcess buffers the input until the child
    // runs.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kWriter, args);
    p.write(input);
    // Closing standard input is how the writer sees the end of its request; the "truncated" row
    // depends on this end arriving without a final newline.
    p.closeWriteChannel();
    // The result is ignored. A writer still running after 20 s leaves whatever exit code QProcess
    // reports, and the QProcess destructor then ends it.
    p.waitForFinished(20000);
    return {p.exitCode(), p.exitStatus() == QProcess::CrashExit, p.readAllStandardOutput()};
}

// A store the way the administrator's set-up leaves it (an empty file with the right mode),
// holding the given offer.
void TestRecordsWriter::makeStore(const QByteArray& offer, const QString& level) {
    // The empty 0600 file is made only when none exists, so a second call (as in
    // killedAtEveryStep) offers into the existing store, and twoWritersAtOnce removes the file
    // first to start over.
    if (!QFile::exists(store_)) {
        QFile f(store_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chmod(store_.toUtf8().constData(), 0600) == 0);
    }
    const Run r = run(options() << "1"
                                << "offer" << level,
                      offer);
    // A QCOMPARE failure here returns only from this helper; the calling test is already marked as
    // failed and goes on to its own checks.
    QCOMPARE(r.out, QByteArray("velotip-records 1\noffered 1 1\n"));
}

void TestRecordsWriter::hostileRequestsChangeNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("reply");
    // Each refused request answers with the protocol line, then "error bad-request request" and a
    // reason; the rows differ only in the reason.
    const QByteArray head = "velotip-records 1\nerror bad-request request ";
    const QStringList offer = {"1", "offer", "Easy"};
    QTest::newRow("unknown version")
        << QStringList{"9", "delete-all"} << QByteArray() << head + "unknown-version\n";
    // A level name with quote and semicolon characters is refused as a bad level, and the store
    // bytes are checked to be unchanged afterwards.
    QTest::newRow("level with SQL") << QStringList{"1", "offer", "Easy';DROP TABLE vals;--"}
                                    << QByteArray(kOffer412) << head + "bad-level\n";
    // Speeds are bounded on both sides: a negative value and one above the 32-bit range are both
    // bad-speed.
    QTest::newRow("negative speed")
        << offer << QByteArray("speed 1 -5 -\nrate 0 0p+0 -\n") << head + "bad-speed\n";
    QTest::newRow("huge speed") << offer << QByteArray("speed 1 99999999999 -\nrate 0 0p+0 -\n")
                                << head + "bad-speed\n";
    QTest::newRow("rate not a number")
        << offer << QByteArray("speed 0 5 -\nrate 1 nan -\n") << head + "bad-rate\n";
    QTest::newRow("rate infinite")
        << offer << QByteArray("speed 0 5 -\nrate 1 inf -\n") << head + "bad-rate\n";
    // A holder field that is not valid text is refused as bad-name even though its speed is valid.
    QTest::newRow("name not text")
        << offer << QByteArray("speed 1 999 410041\nrate 0 0p+0 -\n") << head + "bad-name\n";
    // One byte over kMaxHolderBytes, written as two characters per byte, as the doubled count
    // shows; kMaxHolderBytes itself is not exercised here.
    QTest::newRow("name too long")
        << offer
        << "speed 1 999 " + QByteArray(2 * (int(kMaxHolderBytes) + 1), 'a') + "\nrate 0 0p+0 -\n"
        << head + "bad-name\n";
    // No newline and no rate line: the request ends at the closed input mid-field.
    QTest::newRow("truncated") << offer << QByteArray("speed 1 999 41") << head + "bad-offer\n";
    // Four times kMaxRequestBytes of filler; the reply is too-long rather than bad-offer, so
    // length decides the answer before content does.
    QTest::newRow("oversized") << offer << QByteArray(int(kMaxRequestBytes) * 4, 'x')
                               << head + "too-long\n";
    // An option the writer does not know is refused whatever path it names, with the same exit
    // code as a malformed body.
    QTest::newRow("unknown option") << QStringList{"--registry=/etc/passwd", "1", "delete-all"}
                                    << QByteArray() << head + "bad-option\n";
}

// For each row a real store is made first, so an unchanged byte-for-byte copy of the file proves
// that the refused request wrote nothing at all, not even a header change.
void TestRecordsWriter::hostileRequestsChangeNothing() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, reply);
    makeStore();
    const QByteArray before = ReadFile(store_);
    const Run r = run(options() + args, input);
    QVERIFY(!r.crashed);
    QCOMPARE(r.out, reply);
    // Every refusal in this table exits with code 2.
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
    // The environment holds 3000 variables of about 119 bytes each (14-character prefix, up to 4
    // digits, '=' and 100 characters), roughly 350 KB in all.
    for (int i = 0; i < 3000; ++i)
        env.insert(QStringLiteral("VELOTIP_FLOOD_%1").arg(i), QString(100, QLatin1Char('x')));
    // Offer 500 with rate 1p+0, that is 1, while the redirected temporary folders and the Italian
    // locale are in force.
    const Run r = run(options() << "1"
                                << "offer"
                                << "Easy",
                      "speed 1 500 416461\nrate 1 1p+0 -\n", env);
    QCOMPARE(r.out, QByteArray("velotip-records 1\noffered 1 1\n"));
    // The read runs with the normal environment; its exact reply shows the offer above was stored
    // with the values parsed as given, not with a comma-decimal locale.
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             QByteArray("velotip-records 1\nlevel Easy present 4:f4010000 3:000000000000f03f "
                        "1:41646100 1:00\n"));
}

void TestRecordsWriter::unsafeFilesAreRefused_data() {
    // Each row names one change to the store, its folder or its journal, and the error line that
    // every kind of request then receives.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("store is a symlink") << "symlink" << QByteArray("unsafe store symlink");
    // Each mode row adds one bit to the 0600 that makeStore leaves: write or read for group or
    // others, or the owner's execute bit. All are refused alike.
    QTest::newRow("store open to others") << "mode0666" << QByteArray("unsafe store mode");
    QTest::newRow("store readable by others") << "mode0604" << QByteArray("unsafe store mode");
    QTest::newRow("store readable by its group") << "mode0640" << QByteArray("unsafe store mode");
    QTest::newRow("store writable by its group") << "mode0620" << QByteArray("unsafe store mode");
    QTest::newRow("store executable") << "mode0700" << QByteArray("unsafe store mode");
    // A second hard link raises the store's link count to 2; the link lives outside the records
    // folder.
    QTest::newRow("store with a second name") << "hardlink" << QByteArray("unsafe store links");
    QTest::newRow("store is a folder") << "folder" << QByteArray("unsafe store not-a-file");
    QTest::newRow("store is a FIFO") << "fifo" << QByteArray("unsafe store not-a-file");
    // The journal name is the store's path plus "-journal", the name SQLite uses for its rollback
    // journal. The store itself is untouched, so the refusal comes from the journal name alone.
    QTest::newRow("journal is a symlink") << "journal" << QByteArray("unsafe journal symlink");
    QTest::newRow("folder writable by others") << "folder0777" << QByteArray("unsafe folder mode");
    QTest::newRow("folder writable by its group")
        << "folder0770" << QByteArray("unsafe folder mode");
    QTest::newRow("folder is a symlink") << "foldersymlink" << QByteArray("unsafe folder symlink");
    // Both owner rows hand the file or folder to uid 65534, which only root can do; they are
    // skipped otherwise.
    QTest::newRow("store of another user") << "owner" << QByteArray("unsafe store owner");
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
    // The copy is made before any change, so the victim is a valid store that a followed link
    // could write into. The result is not checked.
    QFile::copy(store_, victim);
    if ((change == "owner" || change == "folderowner") && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    if (change == "symlink") {
        QVERIFY(QFile::remove(store_) && ::symlink(victim.toUtf8().constData(), path) == 0);
    } else if (change.startsWith("mode")) {
        // The row name carries the mode in octal: "mode0640".mid(4) is "0640", parsed in base 8 as
        // 416.
        QVERIFY(::chmod(path, mode_t(change.mid(4).toInt(nullptr, 8))) == 0);
    } else if (change == "hardlink") {
        // The second name is made in dir_'s top level, outside the records folder.
        QVERIFY(::link(path, dir_->filePath("second").toUtf8().constData()) == 0);
    } else if (change == "folder") {
        // Removing the file and making a folder of the same name: a path that exists but is not a
        // regular file.
        QVERIFY(QFile::remove(store_) && QDir().mkdir(store_));
    } else if (change == "fifo") {
        QVERIFY(QFile::remove(store_) && ::mkfifo(path, 0660) == 0);
    } else if (change == "journal") {
        QVERIFY(::symlink(victim.toUtf8().constData(), path + "-journal") == 0);
    } else if (change.startsWith("folder0")) {
        // "folder0777".mid(6) is "0777". The exact "folder" row is handled earlier, and
        // "foldersymlink" and "folderowner" do not start with "folder0", so this branch only takes
        // the two folder mode rows.
        QVERIFY(::chmod(folder, mode_t(change.mid(6).toInt(nullptr, 8))) == 0);
    } else if (change == "foldersymlink") {
        const QString real = dir_->filePath("real");
        // The real folder moves away and a symbolic link takes its old name, so store_ still
        // resolves, but only through the link.
        QVERIFY(QDir().rename(folder_, real) && ::symlink(real.toUtf8().constData(), folder) == 0);
    } else if (change == "owner") {
        // uid_t(-1) as the group leaves the group as it is; only the owner changes.
        QVERIFY(::chown(path, 65534, uid_t(-1)) == 0);
    } else if (change == "folderowner") {
        QVERIFY(::chown(folder, 65534, uid_t(-1)) == 0);
    }
    // Snapshots are taken after the change, so they hold the state the writer is given.
    const QByteArray victimBefore = ReadFile(victim);
    // Reading a FIFO would wait for a writer.
    const QByteArray storeBefore = change == "fifo" ? QByteArray() : ReadFile(store_);
    // The four request kinds (read, offer, delete-all, check) must all give this same refusal.
    const QByteArray refused = "velotip-records 1\nerror " + error + "\n";
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             refused);
    // An offer that would be stored if the writer went ahead; the victim comparison below shows it
    // went nowhere.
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
    // The victim is unchanged, so nothing was written through a symlink or a second name.
    QCOMPARE(ReadFile(victim), victimBefore);
    if (change != "fifo")
        QCOMPARE(ReadFile(store_), storeBefore);
}

// Columns hold the expected reply to a read, an offer and a delete-all, in that order, for each
// state of the store file.
void TestRecordsWriter::storeStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("offer");
    QTest::addColumn<QByteArray>("deleteAll");
    const QByteArray head = "velotip-records 1\n";
    // A missing store reads as no records and deletes as done, but an offer does not create it.
    QTest::newRow("missing") << "missing" << head + "level Easy absent\n"
                             << head + "error missing\n"
                             << head + "deleted\n";
    // An empty file reads like a store with no records, and an offer fills it; storeStates
    // therefore skips its unchanged-bytes check for this row only.
    QTest::newRow("empty") << "empty" << head + "level Easy absent\n"
                           << head + "offered 1 1\n"
                           << head + "deleted\n";
    // BEGIN IMMEDIATE holds SQLite's write reservation: reads still go through, while offers and
    // deletes give up as busy within the 200 ms wait.
    QTest::newRow("locked for writing") << "write-locked" << head + "level Easy absent\n"
                                        << head + "error busy\n"
                                        << head + "error busy\n";
    // BEGIN EXCLUSIVE also shuts out readers, so all three requests answer busy.
    QTest::newRow("locked whole") << "exclusive" << head + "error busy\n"
                                  << head + "error busy\n"
                                  << head + "error busy\n";
    // A valid SQLite database with a table of its own: "not a store", not "damaged".
    QTest::newRow("another program's database") << "other" << head + "error not-a-store\n"
                                                << head + "error not-a-store\n"
                                                << head + "error not-a-store\n";
    // A store whose pages after the first are overwritten in storeStates below: damaged on every
    // request.
    QTest::newRow("damaged") << "damaged" << head + "error damaged\n"
                             << head + "error damaged\n"
                             << head + "error damaged\n";
    // A text file with a line of content: "not a store", like the other program's database.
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
    // A QCOMPARE failure in the lambda returns only from the lambda, not from the test.
    auto exec = [&](const char* sql) {
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    };
    // Every state but "missing" starts as an empty 0600 file; "text" alone gets a line written
    // into it.
    if (state != "missing") {
        QFile f(store_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (state == "text")
            f.write("Easy=412 Ada\n");
        f.close();
        QVERIFY(::chmod(store_.toUtf8().constData(), 0600) == 0);
    }
    if (state == "write-locked" || state == "exclusive" || state == "other" || state == "damaged") {
        QCOMPARE(sqlite3_open(store_.toUtf8().constData(), &db), SQLITE_OK);
        // The locked and damaged states start as a real store with kHiveSchema, the other state as
        // a database with an unrelated table.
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
    // The connection is closed first so SQLite holds nothing open, then every byte from offset
    // 4096 to the end is overwritten with 0xa5. The QVERIFY requires the schema to have made the
    // file longer than 4096 bytes.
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
        // The snapshot is taken again after the damage, so the comparison below checks that the
        // requests left the damaged file as it was.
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
    // The empty store is excluded because its offer is expected to be stored.
    if (state != "empty")
        QCOMPARE(ReadFile(store_), before);
    // sqlite3_close accepts a null handle, so states without a connection need no special case;
    // closing here also releases the locks held during the runs.
    sqlite3_close(db);
}

void TestRecordsWriter::twoWritersAtOnce() {
    // Each round, two finished tests offer at the same moment; whichever runs second compares
    // with what the first stored. The level ends with the better of each pair and its holder.
    for (int round = 0; round < 8; ++round) {
        // Removed so that makeStore makes a fresh store each round rather than offering into the
        // previous one.
        QFile::remove(store_);
        // 1p+3 is 8 in hexadecimal float notation.
        makeStore("speed 1 100 4f6c64\nrate 1 1p+3 4f6c64\n"); // 100 Old, 8 % Old
        QProcess a, b;
        // Both writers start before either has any input, so both wait on standard input at once.
        // The 5000 ms wait lets the second one wait for its turn instead of answering busy.
        for (QProcess* p : {&a, &b})
            p->start(kWriter, options() << "--wait-ms=5000"
                                        << "1"
                                        << "offer"
                                        << "Easy");
        // a offers 300 and rate 1p+1 (2); b offers 200 and 1p+0 (1).
        a.write("speed 1 300 41\nrate 1 1p+1 41\n"); // 300 A, 2 % A
        b.write("speed 1 200 42\nrate 1 1p+0 42\n"); // 200 B, 1 % B
        for (QProcess* p : {&a, &b})
            p->closeWriteChannel();
        QVERIFY(a.waitForFinished(10000) && b.waitForFinished(10000));
        const QByteArray ra = a.readAllStandardOutput(), rb = b.readAllStandardOutput();
        // Only a's first flag is pinned and b's is left open, because the order in which the two
        // reach the store differs from round to round.
        QVERIFY2(ra.contains("offered 1 ") && rb.contains("offered "), ra + rb);
        // Eight rounds must all end in this one state whichever writer went first, so both orders
        // give the same final level.
        QCOMPARE(run(options() << "1"
                               << "read"
                               << "Easy")
                     .out,
                 QByteArray("velotip-records 1\nlevel Easy present 4:2c010000 "
                            "3:000000000000f03f 1:4100 1:4200\n"));
    }
}

void TestRecordsWriter::killedAtEveryStep_data() {
    // Each row names the step at which --stop-at ends the writer and whether the offer is in the
    // store afterwards.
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
    // Medium holds a record before the kills, Hard holds none, so both a replaced and a first
    // record are checked.
    makeStore("speed 1 100 4f6c64\nrate 1 1p+3 4f6c64\n", "Medium");
    // One read request for both levels, giving one snapshot to compare with after the kills.
    const QByteArray before = run(options() << "1"
                                            << "read"
                                            << "Medium"
                                            << "Hard")
                                  .out;
    // 400, and rate 1p-1 (0.5), with a speed holder and a rate holder that differ.
    const QByteArray offer = "speed 1 400 4e756f766f\nrate 1 1p-1 4e756f7661\n";
    for (const char* level : {"Medium", "Hard"}) {
        // One killed writer per level, so each level sees the whole kill on its own.
        const Run r = run(options() << "--stop-at=" + step << "1"
                                    << "offer" << level,
                          offer);
        // A crash with no output: the writer was stopped before it answered anything.
        QVERIFY2(r.crashed && r.out.isEmpty(), r.out);
    }
    const QByteArray after = run(options() << "1"
                                           << "read"
                                           << "Medium"
                                           << "Hard")
                                 .out;
    if (!stored) {
        // Killed before the commit completed, both levels read exactly as before: no partial offer
        // remains.
        QCOMPARE(after, before);
        return;
    }
    // Killed after the commit, both levels hold the whole new offer, identical for the level that
    // had a record and the one that had none.
    QCOMPARE(after, QByteArray("velotip-records 1\n"
                               "level Medium present 4:90010000 3:000000000000e03f "
                               "1:4e756f766f00 1:4e756f766100\n"
                               "level Hard present 4:90010000 3:000000000000e03f "
                               "1:4e756f766f00 1:4e756f766100\n"));
}

void TestRecordsWriter::heldTurnsAnswerClearly_data() {
    // The lock file a test holds, and what a read and an offer answer meanwhile.
    QTest::addColumn<QString>("lockFile");
    QTest::addColumn<QByteArray>("reply");
    const QString uid = QString::number(::getuid());
    // The caller's own turn file is held: the writer answers crowded.
    QTest::newRow("the caller's own earlier request")
        << ".uid-" + uid + ".lock" << QByteArray("velotip-records 1\nerror crowded\n");
    // The store's own lock file is held: the writer answers busy.
    QTest::newRow("another user's request at the store")
        << ".lock" << QByteArray("velotip-records 1\nerror busy\n");
    // Another uid's turn file (this uid + 1) is held: an empty reply means neither request is
    // delayed, and both are served normally.
    QTest::newRow("another user waiting for their turn")
        << ".uid-" + QString::number(::getuid() + 1) + ".lock" << QByteArray();
}

void TestRecordsWriter::heldTurnsAnswerClearly() {
    QFETCH(QString, lockFile);
    QFETCH(QByteArray, reply);
    makeStore();
    const QByteArray before = ReadFile(store_);
    QFile lock(store_ + lockFile);
    // Opening the lock file read-write creates it if the writer has not yet done so.
    QVERIFY(lock.open(QIODevice::ReadWrite));
    // The test process holds an exclusive flock for as long as the file stays open, across both
    // runs below.
    QVERIFY(::flock(lock.handle(), LOCK_EX) == 0);
    const Run read = run(options() << "1"
                                   << "read"
                                   << "Easy");
    const Run offer = run(options() << "1"
                                    << "offer"
                                    << "Easy",
                          "speed 1 999 43\nrate 1 1p-2 43\n");
    // The read runs before the offer, so it still shows makeStore's record and not the 999 offered
    // next.
    if (reply.isEmpty()) {
        QCOMPARE(read.out, QByteArray("velotip-records 1\nlevel Easy present 4:9c010000 "
                                      "3:0000000000000840 1:41646100 1:42656100\n"));
        QCOMPARE(offer.out, QByteArray("velotip-records 1\noffered 1 1\n"));
        return;
    }
    QCOMPARE(read.out, reply);
    QCOMPARE(offer.out, reply);
    // Neither refused request wrote to the store.
    QCOMPARE(ReadFile(store_), before);
    // Once the holder is done, the same requests are served.
    lock.close();
    QCOMPARE(run(options() << "1"
                           << "offer"
                           << "Easy",
                 "speed 1 999 43\nrate 1 1p-2 43\n")
                 .out,
             QByteArray("velotip-records 1\noffered 1 1\n"));
}

void TestRecordsWriter::fewDescriptorsAnswerClearly_data() {
    // The descriptor limit a caller sets before running the writer: its three standard
    // streams, then the caller's turn, the store's turn, the store and its journal.
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray none = "velotip-records 1\nerror no-resources\n";
    // With descriptors numbered 0 to 2 taken by the streams, a limit of 4 leaves room only for the
    // caller's turn, 5 adds the store's turn, 6 adds the store but not its journal, and 16 leaves
    // room for everything.
    QTest::newRow("no room for the store's turn") << 4 << none;
    QTest::newRow("no room for the store") << 5 << none;
    QTest::newRow("no room for the journal") << 6 << none;
    QTest::newRow("room enough") << 16 << QByteArray("velotip-records 1\noffered 1 1\n");
}

void TestRecordsWriter::fewDescriptorsAnswerClearly() {
    QFETCH(int, limit);
    QFETCH(QByteArray, reply);
    makeStore();
    const QByteArray before = ReadFile(store_);
    QProcess p;
    // The modifier runs in the child after fork and before exec, so the limit applies to the
    // writer only.
    p.setChildProcessModifier([limit] {
        // Descriptors this test inherited would take the writer's numbers: the limit counts
        // numbers, not open files.
        for (int fd = 3; fd < 64; ++fd)
            if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0 && !(flags & FD_CLOEXEC))
                ::close(fd);
        // Soft and hard limits are both set, so the writer cannot raise the soft limit back up.
        const rlimit files{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_NOFILE, &files);
    });
    p.start(kWriter, options() << "--config=/nonexistent"
                               << "1"
                               << "offer"
                               << "Easy");
    p.write("speed 1 999 43\nrate 1 1p-2 43\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.readAllStandardOutput(), reply);
    // On any error the store must be unchanged; the successful row is not compared.
    if (reply.contains("error"))
        QCOMPARE(ReadFile(store_), before);
}

void TestRecordsWriter::initMakesAFreshStore() {
    // A store from before: someone holds it open for writing and gave it a second name.
    makeStore();
    const QString second = dir_->filePath("second-name");
    // The second name raises the link count to 2, which makes every request refuse the store until
    // --init runs.
    QVERIFY(::link(store_.toUtf8().constData(), second.toUtf8().constData()) == 0);
    // A read-write descriptor on the old file, kept open across --init.
    QFile held(store_);
    QVERIFY(held.open(QIODevice::ReadWrite));
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             QByteArray("velotip-records 1\nerror unsafe store links\n"));
    // The old inode number, to show that --init makes a new file rather than rewriting the old
    // one.
    struct stat old {};
    QVERIFY(::stat(store_.toUtf8().constData(), &old) == 0);

    QProcess init;
    // --init with only the store options, and no protocol version or request after them.
    init.start(kWriter, options() << "--init");
    QVERIFY(init.waitForFinished(20000));
    QCOMPARE(init.exitCode(), 0);
    const QByteArray said = init.readAllStandardOutput();
    // The four values copied match the four fields that the Easy read reports; the hard link made
    // above is the one other name.
    QVERIFY2(said.contains("velotip-records --init: " + store_.toUtf8() +
                           ": made anew with the 4 values of the old file") &&
                 said.contains("1 other name(s) of it (hard links) remain elsewhere"),
             said);

    struct stat now {};
    QVERIFY(::stat(store_.toUtf8().constData(), &now) == 0);
    // A new inode with a single name and mode 0600, so the new store no longer trips the links or
    // mode checks.
    QVERIFY(now.st_ino != old.st_ino);
    QCOMPARE(int(now.st_nlink), 1);
    QCOMPARE(now.st_mode & 07777, mode_t(0600));
    // The records are kept and served; what the old descriptor writes reaches nobody.
    const QByteArray kept = "velotip-records 1\nlevel Easy present 4:9c010000 "
                            "3:0000000000000840 1:41646100 1:42656100\n";
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             kept);
    // 4096 bytes of 0xa5 written at offset 0 through the old descriptor go into the old inode
    // only; the reads before and after show the new store unaffected.
    QVERIFY(held.seek(0));
    QCOMPARE(held.write(QByteArray(4096, '\xa5')), qint64(4096));
    held.close();
    QCOMPARE(run(options() << "1"
                           << "read"
                           << "Easy")
                 .out,
             kept);
    // The old inode, still reached by the second name, shows those bytes, so the write was real
    // and simply went to the replaced file.
    QCOMPARE(ReadFile(second).left(16), QByteArray(16, '\xa5'));
    // Nothing is left of the work beside the store but the lock files.
    QStringList left = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, QStringList({"registry.sqlite3", "registry.sqlite3.lock",
                                "registry.sqlite3.uid-" + QString::number(::getuid()) + ".lock"}));
}

void TestRecordsWriter::installedWriterIsNotTheCallers() {
    if (::geteuid() != 0)
        QSKIP("installing a set-user-id writer needs root");
    // The writer as installed, set-user-id and set-group-id to a user of its own (nobody's ids
    // here), run by a user with ids of their own. It waits for its request on standard input,
    // where it must already have become its user and left the caller's session.
    const uid_t own = 65534, caller = 65533;
    const QString installed = dir_->filePath("velotip-records");
    QVERIFY(QFile::copy(kWriter, installed));
    // 0755 so that the unprivileged caller can reach the copied writer inside the test's folder.
    QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
    QVERIFY(::chown(QFile::encodeName(installed).constData(), own, own) == 0);
    // chmod comes after chown, since a chown can clear the set-user-id and set-group-id bits.
    QVERIFY(::chmod(QFile::encodeName(installed).constData(), 06755) == 0);
    QProcess writer;
    // BecomeCaller drops supplementary groups and sets the group ids before the user ids, because
    // once the user id is no longer root the group changes would be refused. Its return values are
    // not checked.
    writer.setChildProcessModifier([caller] { BecomeCaller(caller); });
    writer.start(installed, {"1", "offer", "Easy"});
    QVERIFY(writer.waitForStarted(20000));
    const qint64 pid = writer.processId();
    // The four fields are the real, effective, saved and file-system ids; all four being the
    // writer's own means no trace of the caller's id remains.
    const QByteArray ownIds = "65534\t65534\t65534\t65534";
    // Polled, because the writer changes its ids some time after it starts.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessStatus(pid, "Uid"), ownIds, 20000);
    QCOMPARE(ProcessStatus(pid, "Gid"), ownIds);
    // A session of its own, so no terminal's signal reaches it, and the terminal's stop
    // signals (20 to 22) ignored besides.
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in /proc/<pid>/stat may contain spaces, so the fields are split after its
    // last ')'. They then run state, parent, process group, session, making index 3 the session
    // id; a session id equal to the pid means the writer leads its own session.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    QCOMPARE(fields.value(3), QByteArray::number(pid));
    // SigIgn is a hexadecimal mask in which signal n is bit n - 1.
    const qulonglong ignored = ProcessStatus(pid, "SigIgn").toULongLong(nullptr, 16);
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
        QVERIFY2(ignored & (1ULL << (sig - 1)), QByteArray::number(sig));
    // The caller can neither stop nor kill it.
    for (int sig : {SIGSTOP, SIGKILL}) {
        // A forked child becomes the caller and tries the signal; it exits 0 only if kill fails
        // with EPERM, so a delivered SIGKILL or SIGSTOP shows up as exit status 1.
        const pid_t attacker = ::fork();
        if (attacker == 0) {
            BecomeCaller(caller);
            ::_exit(::kill(pid_t(pid), sig) == -1 && errno == EPERM ? 0 : 1);
        }
        int status = -1;
        QVERIFY(::waitpid(attacker, &status, 0) == attacker);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, QByteArray::number(sig));
    }
    // State S after the SIGSTOP attempt: the writer is still sleeping on its input and was not
    // stopped.
    QCOMPARE(ProcessStatus(pid, "State").left(1), QByteArray("S"));
    // It still answers (the machine-wide store it serves is not this test's business), and
    // takes no option from its caller.
    writer.write("speed 1 5 41\nrate 0 0p+0 -\n");
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(20000));
    QVERIFY(writer.readAllStandardOutput().startsWith("velotip-records 1\n"));
    QProcess optioned;
    optioned.setChildProcessModifier([caller] { BecomeCaller(caller); });
    // The same --store option the other tests use is refused once the writer runs installed.
    optioned.start(installed, {"--store=" + store_, "1", "read", "Easy"});
    QVERIFY(optioned.waitForFinished(20000));
    QCOMPARE(optioned.readAllStandardOutput(),
             QByteArray("velotip-records 1\nerror bad-request request options-refused\n"));
}

void TestRecordsWriter::ownCopyInAUsersFolder_data() {
    // A user's own copy as a user keeps files: a folder of theirs that others may read, the
    // file readable by others or not there yet. What others could change is still refused.
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // 0: no file yet
    QTest::addColumn<bool>("own");
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<int>("modeAfter");
    const QByteArray stored = "velotip-records 1\noffered 1 1\n";
    QTest::newRow("0644 file, 0755 folder") << 0755 << 0644 << true << stored << 0644;
    QTest::newRow("no file yet, 0755 folder") << 0755 << 0 << true << stored << 0600;
    // A sticky folder that everyone may write, such as a shared temporary folder, is accepted for
    // an own copy when the file itself is 0600.
    QTest::newRow("0600 file, shared sticky folder") << 01777 << 0600 << true << stored << 0600;
    QTest::newRow("group may write the file")
        << 0755 << 0664 << true << QByteArray("velotip-records 1\nerror unsafe store mode\n")
        << 0664;
    // Without --own-copy the same place is held to the machine-wide store's rules.
    QTest::newRow("0644 file as the machine's store")
        << 0700 << 0644 << false << QByteArray("velotip-records 1\nerror unsafe store mode\n")
        << 0644;
    // Without --own-copy a missing file is not created, so the mode afterwards stays 0.
    QTest::newRow("no file as the machine's store")
        << 0700 << 0 << false << QByteArray("velotip-records 1\nerror missing\n") << 0;
}

void TestRecordsWriter::ownCopyInAUsersFolder() {
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, own);
    QFETCH(QByteArray, offered);
    QFETCH(int, modeAfter);
    QVERIFY(::chmod(QFile::encodeName(folder_).constData(), mode_t(folderMode)) == 0);
    // A fileMode of 0 leaves the store missing, and the writer is expected to create it.
    if (fileMode != 0) {
        QFile f(store_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chmod(QFile::encodeName(store_).constData(), mode_t(fileMode)) == 0);
    }
    // QStringList(args) copies the list at each run, so the offer's and the read's arguments do
    // not pile up in args.
    QStringList args = options();
    if (own)
        args << "--own-copy";
    QCOMPARE(run(QStringList(args) << "1"
                                   << "offer"
                                   << "Easy",
                 kOffer412)
                 .out,
             offered);
    struct stat st {};
    // A store that does not exist reads as mode 0, which matches the last row.
    QCOMPARE(::stat(QFile::encodeName(store_).constData(), &st) == 0 ? int(st.st_mode & 07777) : 0,
             modeAfter);
    const QByteArray read = run(QStringList(args) << "1"
                                                  << "read"
                                                  << "Easy")
                                .out;
    // A stored offer must then read as present; a refused one must leave nothing present to read.
    if (offered.endsWith("offered 1 1\n"))
        QVERIFY2(read.contains("level Easy present"), read.constData());
    else
        QVERIFY2(!read.contains("present"), read.constData());
}

void TestRecordsWriter::ownCopyThroughTheInstalledWriter() {
    if (::geteuid() != 0)
        QSKIP("installing a set-user-id writer needs root");
    // The program's own copy goes to the installed writer, set-user-id to its own user (here
    // nobody's): run so that the bit is not honoured, it keeps the caller's rights, takes the
    // file's name and makes the file the caller's. Honoured, it would refuse the name.
    const QString installed = dir_->filePath("velotip-records");
    QVERIFY(QFile::copy(kWriter, installed));
    QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
    // chown before chmod, as in installedWriterIsNotTheCallers, so the set-id bits survive.
    QVERIFY(::chown(QFile::encodeName(installed).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(installed).constData(), 06755) == 0);
    // A folder that others may read, as a user's own folder would be.
    QVERIFY(::chmod(QFile::encodeName(folder_).constData(), 0755) == 0);
    const auto store = WriterRecordsStore::OwnCopy(store_, installed);
    const RecordOffer offer{true, 300, QStringLiteral("Ada"), true, 2.0L, QStringLiteral("Bea")};
    const RecordsStored stored = store->Offer("Easy", offer);
    // Both the speed and the rate must report as stored.
    QVERIFY(stored.speed && stored.rate);
    const RecordsRead read = store->ReadLevels({"Easy"});
    QCOMPARE(read.unavailable, QString());
    QCOMPARE(read.levels.value(0).speed.value, std::optional<int32_t>(300));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(store_).constData(), &st) == 0);
    // The file belongs to the test's own uid, not to the writer's installed user 65534.
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(int(st.st_mode & 07777), 0600);
    // The same writer run as installed refuses to be told the file.
    WriterRecordsStore honoured(installed, {"--store=" + store_});
    QVERIFY(honoured.ReadLevels({"Easy"}).unavailable.contains("options-refused"));
}

void TestRecordsWriter::programStoreAgreesWithDirectStore() {
    // The windows' records store over the writer reads, stores and deletes what the store that
    // opens the file itself does, with the same readings of odd values.
    makeStore();
    WriterRecordsStore store(kWriter, options());
    RecordOffer offer;
    offer.speed = offer.rate = true;
    offer.speedValue = 500;
    // Holders with characters outside ASCII; the checks below show the first coming back whole and
    // the second read as "?" by both stores.
    offer.speedHolder = QStringLiteral("Nicolò €");
    offer.rateValue = 0.25L;
    offer.rateHolder = QStringLiteral("Ж");
    // The check runs before the offer; its result is not examined here.
    store.CheckWritable("Hard");
    const RecordsStored stored = store.Offer("Hard", offer);
    QVERIFY(stored.speed && stored.rate);
    {
        // The Hive is opened and written directly in its own block, so it is destroyed before
        // either store reads the file.
        auto hive = std::unique_ptr<Hive>();
        QCOMPARE(Hive::Open(store_, Hive::Mode::Existing, hive), reg::ERROR_SUCCESS);
        Hive::Key key = 0;
        QCOMPARE(hive->CreateKey(Hive::Root(), "Software\\Brellinwork\\Velotip\\Medium", key),
                 reg::ERROR_SUCCESS);
        // A text value named Record under Medium, which both stores report as a data-type problem
        // on Medium's speed.
        QCOMPARE(hive->SetValue(key, "Record", reg::REG_SZ, "12"), reg::ERROR_SUCCESS);
    }
    // The environment variable points RegistryRecordsStore at the test's file and is removed
    // straight after, so the writer-backed read below and later tests do not see it.
    qputenv("VELOTIP_REGISTRY", store_.toUtf8());
    const RecordsRead direct = RegistryRecordsStore().ReadLevels(RecordLevels());
    qunsetenv("VELOTIP_REGISTRY");
    const RecordsRead viaWriter = store.ReadLevels(RecordLevels());
    QCOMPARE(viaWriter.unavailable, QString());
    // Levels are compared by index, so both stores list RecordLevels() in the same order: index 1
    // is Medium and index 2 is Hard, as the checks below show.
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
    // An empty string from DeleteAll means that it succeeded; every level then reads as not found.
    QCOMPARE(store.DeleteAll(), QString());
    for (const LevelRecords& level : store.ReadLevels(RecordLevels()).levels)
        QVERIFY(!level.found);
}

void TestRecordsWriter::programStoreReportsInItalian_data() {
    // writer is either an absolute path used as the program itself, or a shell command turned into
    // a script; message is the Italian text that all three calls must give.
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
    // 0.3 seconds is the SetAnswerWait(300) set in the test below.
    QTest::newRow("no answer in time") << "exec sleep 30"
                                       << "I record non sono disponibili: velotip-records non "
                                          "ha risposto entro 0.3 secondi.";
    // The messages name the default store path, not the test's, since the script is given no
    // options.
    QTest::newRow("store missing") << "printf 'velotip-records 1\\nerror missing\\n'"
                                   << "L'archivio dei record /var/lib/velotip/registry.sqlite3 "
                                      "non esiste: l'amministratore lo crea con "
                                      "\"velotip-records --init\" o reinstallando Velotip.";
    QTest::newRow("store unsafe") << "printf 'velotip-records 1\\nerror unsafe store symlink\\n'"
                                  << "L'archivio dei record /var/lib/velotip/registry.sqlite3 non "
                                     "viene usato perché il file è un collegamento simbolico: "
                                     "l'amministratore lo sistema con \"velotip-records --init\".";
    QTest::newRow("writer not installed as its user")
        << "printf 'velotip-records 1\\nerror denied\\n'"
        << "Il sistema non permette a velotip-records di usare l'archivio dei record "
           "/var/lib/velotip/registry.sqlite3: il programma non è installato con l'utente "
           "velotip.";
    QTest::newRow("no descriptors left")
        << "printf 'velotip-records 1\\nerror no-resources\\n'"
        << "velotip-records non ha potuto aprire l'archivio dei record "
           "/var/lib/velotip/registry.sqlite3: il sistema non ha più descrittori di file o "
           "memoria liberi per questo utente.";
    QTest::newRow("the user's own requests crowd it")
        << "printf 'velotip-records 1\\nerror crowded\\n'"
        << "L'archivio dei record /var/lib/velotip/registry.sqlite3 non è stato usato: altre "
           "richieste di questo utente lo tenevano occupato da più di 3 secondi.";
}

void TestRecordsWriter::programStoreReportsInItalian() {
    QFETCH(QString, writer);
    QFETCH(QString, message);
    QString program = writer;
    // Anything not starting with '/' becomes the body of an executable sh script that prints its
    // answer whatever request it is given.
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
    // 300 ms, so the "exec sleep 30" row times out quickly.
    store.SetAnswerWait(300);
    // Read, delete-all and offer must all give the same message: read through ReadingProblem,
    // delete-all as its return value, offer as the thrown Exception.
    QCOMPARE(ReadingProblem(store.ReadLevels({"Easy"})), message);
    QCOMPARE(store.DeleteAll(), message);
    try {
        // An offer that cannot be stored throws; returning normally fails the row.
        store.Offer("Easy", RecordOffer{true, 5, "A", true, 1, "B"});
        QFAIL("an offer that could not be stored returned");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), message);
    }
}

QTEST_GUILESS_MAIN(TestRecordsWriter)
#include "tst_records_writer.moc"
