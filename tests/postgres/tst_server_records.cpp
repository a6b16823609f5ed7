// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The records of a classroom on the tests' own PostgreSQL server, kept by velotip-records as
// several machines would: each run is a machine with its own configuration and local folder.
// Every fault has its outcome, and the server's rows are checked afterwards.
#include "Exceptions.h"
#include "PostgresServer.h"
#include "TcpFaultProxy.h"
#include "TestWindowFixture.h"
#include "WriterRecordsStore.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

const QString kWriter = QStringLiteral(VELOTIP_WRITER);
const QByteArray kHead = "velotip-records 1\n";
constexpr int kAttempts = 4; // the writer's tries at a store that fails to serialize

QByteArray Offer(int speed, const QByteArray& speedHolder, const char* rate,
                 const QByteArray& rateHolder) {
    return "speed 1 " + QByteArray::number(speed) + ' ' + speedHolder.toHex() + "\nrate 1 " + rate +
           ' ' + rateHolder.toHex() + '\n';
}

// A process's state letter from /proc: 'T' once it stopped itself.
char StateOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text[close + 2] : '?';
}

} // namespace

// One machine: its configuration file (naming the server as given) and its own folder.
struct Machine {
    QTemporaryDir dir;
    QString config;
    explicit Machine(const QString& connection) {
        config = dir.filePath("records.conf");
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write("# a classroom's machine\nstore = postgresql\nconnection = " + connection.toUtf8() +
                "\n");
    }
    QStringList options(int waitMs = 3000) const {
        return {"--config=" + config, "--store=" + dir.filePath("registry.sqlite3"),
                QStringLiteral("--server-wait-ms=%1").arg(waitMs)};
    }
};

class TestServerRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void storesReadsAndDeletes();
    void twoMachinesInEveryOrder_data();
    void twoMachinesInEveryOrder();
    void thirtyMachinesAtOnce_data();
    void thirtyMachinesAtOnce();
    void serverStoppedBetweenDialogsAndStore();
    void serverKilledInsideTheTransaction();
    void proxyFaults_data();
    void proxyFaults();
    void proxyStallsMidQuery();
    void refusedConnections_data();
    void refusedConnections();
    void deleteRightRevoked();
    void serializationFailuresRetried_data();
    void serializationFailuresRetried();
    void configurationRefused_data();
    void configurationRefused();
    void movingIn();
    void callersHomeIsNotConsulted();
    void programStoreOnTheServer();
    void testTakenWhileTheServerFails_data();
    void testTakenWhileTheServerFails();

private:
    struct Run {
        QByteArray out;
        qint64 ms = 0;
    };
    Run run(const Machine& m, const QStringList& args, const QByteArray& input = {},
            int waitMs = 3000);
    QString rows();
    void sqlOk(const QString& statements);

    std::unique_ptr<PostgresServer> server_;
};

void TestServerRecords::initTestCase() {
    server_ = std::make_unique<PostgresServer>();
    QVERIFY2(server_->started(), qPrintable(server_->error()));
}

void TestServerRecords::init() {
    sqlOk("DELETE FROM velotip.levels; ALTER ROLE velotip_writer RESET ALL;"
          " GRANT DELETE ON velotip.levels TO velotip_writer");
}

TestServerRecords::Run TestServerRecords::run(const Machine& m, const QStringList& args,
                                              const QByteArray& input, int waitMs) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(kWriter, m.options(waitMs) + args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.readAllStandardOutput(), t.elapsed()};
}

// Every value on the server: "level name type hex" lines in order.
QString TestServerRecords::rows() {
    bool ok = false;
    const QString out = server_->sql(
        "SELECT l.level || ' ' || coalesce(v.name || ' ' || v.type || ' ' || encode(v.data, 'hex'),"
        " '-') FROM velotip.levels l LEFT JOIN velotip.level_values v USING (level)"
        " ORDER BY 1",
        ok);
    return ok ? out : QStringLiteral("<%1>").arg(out);
}

void TestServerRecords::sqlOk(const QString& statements) {
    bool ok = false;
    const QString out = server_->sql(statements, ok);
    QVERIFY2(ok, qPrintable(out));
}

void TestServerRecords::storesReadsAndDeletes() {
    Machine a(server_->conninfo());
    QCOMPARE(run(a, {"1", "read", "Easy"}).out, kHead + "level Easy absent\n");
    QCOMPARE(run(a, {"1", "check", "Easy"}).out, kHead + "writable\n");
    QCOMPARE(run(a, {"1", "offer", "Easy"}, Offer(412, "Nicol\xf2", "1.8p+1", "Bea")).out,
             kHead + "offered 1 1\n");
    // The values keep the byte forms of a machine's own store.
    QCOMPARE(rows(), "Easy Ename 1 42656100\n"
                     "Easy RateError 3 0000000000000840\n"
                     "Easy Record 4 9c010000\n"
                     "Easy Vname 1 4e69636f6cf200");
    QCOMPARE(run(a, {"1", "read", "Easy", "Hard"}).out,
             kHead + "level Easy present 4:9c010000 3:0000000000000840 1:4e69636f6cf200 "
                     "1:42656100\nlevel Hard absent\n");
    QCOMPARE(run(a, {"1", "delete-all"}).out, kHead + "deleted\n");
    QCOMPARE(rows(), QString());
}

void TestServerRecords::twoMachinesInEveryOrder_data() {
    QTest::addColumn<QString>("order");
    QTest::newRow("better first") << "ab";
    QTest::newRow("worse first") << "ba";
    QTest::newRow("at once") << "together";
}

void TestServerRecords::twoMachinesInEveryOrder() {
    // Both finished a test against the same old records and asked their names: A typed
    // faster, B made fewer errors. Whatever the order of their stores, each keeps its own.
    QFETCH(QString, order);
    Machine a(server_->conninfo()), b(server_->conninfo());
    QCOMPARE(run(a, {"1", "offer", "Medium"}, Offer(100, "Old", "1p+3", "Old")).out,
             kHead + "offered 1 1\n");
    const QByteArray offerA = Offer(300, "Ada", "1p+1", "Ada");
    const QByteArray offerB = Offer(200, "Bea", "1p+0", "Bea");
    QCOMPARE(run(a, {"1", "check", "Medium"}).out, kHead + "writable\n");
    QCOMPARE(run(b, {"1", "check", "Medium"}).out, kHead + "writable\n");
    if (order == "ab") {
        QCOMPARE(run(a, {"1", "offer", "Medium"}, offerA).out, kHead + "offered 1 1\n");
        QCOMPARE(run(b, {"1", "offer", "Medium"}, offerB).out, kHead + "offered 0 1\n");
    } else if (order == "ba") {
        QCOMPARE(run(b, {"1", "offer", "Medium"}, offerB).out, kHead + "offered 1 1\n");
        QCOMPARE(run(a, {"1", "offer", "Medium"}, offerA).out, kHead + "offered 1 0\n");
    } else {
        QProcess pa, pb;
        pa.start(kWriter, a.options() << "1"
                                      << "offer"
                                      << "Medium");
        pb.start(kWriter, b.options() << "1"
                                      << "offer"
                                      << "Medium");
        pa.write(offerA);
        pb.write(offerB);
        pa.closeWriteChannel();
        pb.closeWriteChannel();
        QVERIFY(pa.waitForFinished(10000) && pb.waitForFinished(10000));
        QVERIFY(pa.readAllStandardOutput().startsWith(kHead + "offered 1 "));
        QVERIFY(pb.readAllStandardOutput().endsWith(" 1\n"));
    }
    QCOMPARE(rows(), "Medium Ename 1 42656100\n"
                     "Medium RateError 3 000000000000f03f\n"
                     "Medium Record 4 2c010000\n"
                     "Medium Vname 1 41646100");
}

void TestServerRecords::thirtyMachinesAtOnce_data() {
    QTest::addColumn<QString>("isolation");
    QTest::newRow("read committed") << "read committed";
    // Serializable transactions fail with serialization errors under contention: those are
    // tried again, and a machine that still fails says so and stores nothing.
    QTest::newRow("serializable") << "serializable";
}

void TestServerRecords::thirtyMachinesAtOnce() {
    QFETCH(QString, isolation);
    sqlOk(QStringLiteral("ALTER ROLE velotip_writer SET default_transaction_isolation = '%1'")
              .arg(isolation));
    constexpr int kMachines = 30;
    std::vector<std::unique_ptr<Machine>> machines;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < kMachines; ++i) {
        machines.push_back(std::make_unique<Machine>(server_->conninfo()));
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(kWriter, machines.back()->options() << "1"
                                                               << "offer"
                                                               << "Hard");
    }
    QElapsedTimer t;
    t.start();
    // Speed 100 + 7i (machine 29 fastest), rate (i + 1) % 30 + 1 (machine 29 fewest errors:
    // 1 %), each machine's holders its own number.
    for (int i = 0; i < kMachines; ++i) {
        const QByteArray name = "M" + QByteArray::number(i);
        char rate[32];
        std::snprintf(rate, sizeof rate, "%ap", double((i + 1) % kMachines + 1));
        QByteArray rateText(rate);
        rateText.chop(1);
        rateText = rateText.mid(2); // the hex float without "0x"
        runs[size_t(i)]->write(Offer(100 + 7 * i, name, rateText.constData(), name));
        runs[size_t(i)]->closeWriteChannel();
    }
    int answered = 0;
    int bestSpeed = -1, bestRate = -1; // the machines whose figures must stand
    for (int i = 0; i < kMachines; ++i) {
        QVERIFY(runs[size_t(i)]->waitForFinished(20000));
        const QByteArray out = runs[size_t(i)]->readAllStandardOutput();
        if (!out.startsWith(kHead + "offered ")) {
            QVERIFY2(out.startsWith(kHead + "error server conflict "), out);
            continue;
        }
        ++answered;
        if (bestSpeed < 0 || 100 + 7 * i > 100 + 7 * bestSpeed)
            bestSpeed = i;
        if (bestRate < 0 || (i + 1) % kMachines + 1 < (bestRate + 1) % kMachines + 1)
            bestRate = i;
    }
    qInfo("%s: %d machines answered in %lld ms, %d stored or kept, %d gave up after retries",
          qPrintable(isolation), kMachines, t.elapsed(), answered, kMachines - answered);
    if (isolation == "read committed")
        QCOMPARE(answered, kMachines);
    // Each value is the best of those offered and goes with its own holder.
    auto hexName = [](int i) { return ("M" + QByteArray::number(i)).toHex() + "00"; };
    const double rate = double((bestRate + 1) % kMachines + 1);
    QByteArray rateBytes(reinterpret_cast<const char*>(&rate), 8); // little-endian here
    const int32_t speed = 100 + 7 * bestSpeed;
    const QByteArray speedBytes(reinterpret_cast<const char*>(&speed), 4);
    QCOMPARE(rows(), QString("Hard Ename 1 " + hexName(bestRate) + "\nHard RateError 3 " +
                             rateBytes.toHex() + "\nHard Record 4 " + speedBytes.toHex() +
                             "\nHard Vname 1 " + hexName(bestSpeed)));
}

void TestServerRecords::serverStoppedBetweenDialogsAndStore() {
    Machine a(server_->conninfo());
    QCOMPARE(run(a, {"1", "offer", "Easy"}, Offer(100, "Old", "1p+3", "Old")).out,
             kHead + "offered 1 1\n");
    const QString before = rows();
    QCOMPARE(run(a, {"1", "check", "Easy"}).out, kHead + "writable\n");
    QVERIFY(server_->stop()); // while the names are asked
    const Run r = run(a, {"1", "offer", "Easy"}, Offer(900, "Ada", "0p+0", "Ada"));
    QVERIFY2(r.out.startsWith(kHead + "error server unreachable 6c6f63616c686f7374 "), r.out);
    QVERIFY(r.ms < 3000);
    QVERIFY(!QFile::exists(a.dir.filePath("registry.sqlite3"))); // never stored here instead
    QVERIFY(server_->restart());
    QCOMPARE(rows(), before);
    // Restarted, the server takes the next store.
    QCOMPARE(run(a, {"1", "offer", "Easy"}, Offer(900, "Ada", "0p+0", "Ada")).out,
             kHead + "offered 1 1\n");
}

void TestServerRecords::serverKilledInsideTheTransaction() {
    Machine a(server_->conninfo());
    QCOMPARE(run(a, {"1", "offer", "Easy"}, Offer(100, "Old", "1p+3", "Old")).out,
             kHead + "offered 1 1\n");
    const QString before = rows();
    QProcess p;
    p.start(kWriter, a.options() << "--pause-at=value written"
                                 << "1"
                                 << "offer"
                                 << "Easy");
    p.write(Offer(900, "Ada", "0p+0", "Ada"));
    p.closeWriteChannel();
    QVERIFY(p.waitForStarted());
    // The first value is written, the transaction open, the level's row held.
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(p.processId()), 'T', 5000);
    QVERIFY(server_->kill());
    ::kill(pid_t(p.processId()), SIGCONT);
    QVERIFY(p.waitForFinished(10000));
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.startsWith(kHead + "error server lost 6c6f63616c686f7374 "), out);
    QVERIFY(server_->restart());
    QCOMPARE(rows(), before); // nothing of the open transaction
}

void TestServerRecords::proxyFaults_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("stalls at once")
        << int(TcpFaultProxy::Mode::Stall) << 0 << QByteArray("error server timeout ");
    QTest::newRow("stalls in the TLS handshake")
        << int(TcpFaultProxy::Mode::StallAfter) << 1 << QByteArray("error server timeout ");
    QTest::newRow("drops the connection")
        << int(TcpFaultProxy::Mode::Drop) << 0 << QByteArray("error server unreachable ");
}

void TestServerRecords::proxyFaults() {
    QFETCH(int, mode);
    QFETCH(int, bytes);
    QFETCH(QByteArray, error);
    TcpFaultProxy proxy(server_->port());
    QVERIFY(proxy.listening());
    Machine a(server_->conninfo(QStringLiteral("port=%1").arg(proxy.port())));
    QCOMPARE(run(a, {"1", "offer", "Easy"}, Offer(100, "Old", "1p+3", "Old"), 1000).out,
             kHead + "offered 1 1\n");
    const QString before = rows();
    proxy.setMode(TcpFaultProxy::Mode(mode), size_t(bytes));
    // With the waits cut to 1 s: each operation ends within its connection wait and its
    // operation wait, whatever the proxy does.
    for (const QStringList& args :
         {QStringList{"1", "read", "Easy"}, QStringList{"1", "check", "Easy"},
          QStringList{"1", "offer", "Easy"}}) {
        const Run r =
            run(a, args, args[1] == "offer" ? Offer(900, "X", "0p+0", "X") : QByteArray(), 1000);
        QVERIFY2(r.out.startsWith(kHead + error), r.out);
        QVERIFY2(r.ms < 2 * 1000 + 500, qPrintable(QString::number(r.ms)));
    }
    QCOMPARE(rows(), before);
}

void TestServerRecords::proxyStallsMidQuery() {
    // The connection made and the answer under way: each operation's answers are cut shortly
    // before their end, and the operation ends at its operation wait.
    TcpFaultProxy proxy(server_->port());
    Machine a(server_->conninfo(QStringLiteral("port=%1").arg(proxy.port())));
    const QByteArray old = Offer(100, "Old", "1p+3", "Old");
    QCOMPARE(run(a, {"1", "offer", "Easy"}, old, 1000).out, kHead + "offered 1 1\n");
    const QString before = rows();
    for (const QStringList& args :
         {QStringList{"1", "read", "Easy"}, QStringList{"1", "offer", "Easy"}}) {
        const QByteArray input = args[1] == "offer" ? old : QByteArray(); // kept: no change
        proxy.setMode(TcpFaultProxy::Mode::Forward);
        const size_t start = proxy.serverBytes();
        QVERIFY(!run(a, args, input, 1000).out.contains("error"));
        const size_t whole = proxy.serverBytes() - start;
        // Short of the end by more than the server's closing alert (which the client does not
        // wait for, and which may or may not be counted yet) and less than the last answers.
        QVERIFY(whole > 1000);
        proxy.setMode(TcpFaultProxy::Mode::StallAfter, whole - 100);
        const Run r = run(a, args, input, 1000);
        // Connected, then no answer: the operation's wait ran out, not the connection's.
        QVERIFY2(r.out.startsWith(kHead + "error server timeout ") &&
                     r.out.endsWith(QByteArray("no answer").toHex() + "\n"),
                 r.out);
        QVERIFY2(r.ms < 2 * 1000 + 500, qPrintable(QString::number(r.ms)));
    }
    QCOMPARE(rows(), before);
}

void TestServerRecords::refusedConnections_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("wrong password") << "password=wrong" << QByteArray("error server auth ");
    QTest::newRow("unknown user") << "user=velotip_nobody" << QByteArray("error server auth ");
    // The password is right, so the database is the one thing to change.
    QTest::newRow("wrong database name")
        << "dbname=velotip_nowhere" << QByteArray("error server database 6c6f63616c686f7374 ");
    QTest::newRow("wrong host name")
        << "host=127.0.0.1" << QByteArray("error server certificate 3132372e302e302e31 ");
    QTest::newRow("another authority") << "sslrootcert=/etc/ssl/certs/ca-certificates.crt"
                                       << QByteArray("error server certificate ");
    QTest::newRow("no server there") << "port=1" << QByteArray("error server unreachable ");
    // libpq's complaint would quote the line, password and all.
    QTest::newRow("password with a blank, unquoted")
        << "password=open sesame" << QByteArray("error server connection-string ");
}

void TestServerRecords::refusedConnections() {
    QFETCH(QString, extra);
    QFETCH(QByteArray, error);
    Machine a(server_->conninfo(extra));
    for (const QStringList& args :
         {QStringList{"1", "read", "Easy"}, QStringList{"1", "delete-all"}}) {
        const Run r = run(a, args);
        QVERIFY2(r.out.startsWith(kHead + error), r.out);
        QVERIFY2(!r.out.contains(QByteArray("sesame").toHex()), r.out);
    }
    QCOMPARE(rows(), QString());
}

void TestServerRecords::deleteRightRevoked() {
    Machine a(server_->conninfo());
    QCOMPARE(run(a, {"1", "offer", "Easy"}, Offer(100, "Old", "1p+3", "Old")).out,
             kHead + "offered 1 1\n");
    const QString before = rows();
    sqlOk("REVOKE DELETE ON velotip.levels FROM velotip_writer");
    WriterRecordsStore store(kWriter, a.options());
    QCOMPARE(store.DeleteAll(), "Il server dei record localhost non lo permette (ERROR: permission "
                                "denied for table levels).");
    QCOMPARE(rows(), before);
}

void TestServerRecords::serializationFailuresRetried_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("two, then stored") << 2 << kHead + "offered 1 1\n";
    QTest::newRow("more than the attempts") << 100 << kHead + "error server conflict ";
}

void TestServerRecords::serializationFailuresRetried() {
    // The server fails the first writes with a serialization failure, as a busy serializable
    // server would: each is tried again from the start, within the attempts and the time.
    QFETCH(int, failures);
    QFETCH(QByteArray, reply);
    sqlOk(QStringLiteral(
              "DROP SEQUENCE IF EXISTS public.failures CASCADE; CREATE SEQUENCE public.failures;"
              " CREATE OR REPLACE FUNCTION public.fail_first() RETURNS trigger LANGUAGE plpgsql"
              " SECURITY DEFINER AS $f$ BEGIN IF nextval('public.failures') <= %1 THEN RAISE"
              " EXCEPTION 'simulated' USING ERRCODE = '40001'; END IF; RETURN NEW; END $f$;"
              " CREATE TRIGGER fail_first BEFORE INSERT OR UPDATE ON velotip.level_values FOR"
              " EACH ROW EXECUTE FUNCTION public.fail_first()")
              .arg(failures));
    Machine a(server_->conninfo());
    const Run r = run(a, {"1", "offer", "Easy"}, Offer(300, "Ada", "1p+0", "Ada"));
    bool ok = false;
    const QString attempts = server_->sql("SELECT last_value FROM public.failures", ok);
    sqlOk("DROP TRIGGER fail_first ON velotip.level_values; DROP FUNCTION public.fail_first();"
          " DROP SEQUENCE public.failures");
    QVERIFY2(r.out.startsWith(reply), r.out);
    // Each attempt fails at its first write: two failed attempts and then the third's four
    // writes; or the limit of attempts, each failed once.
    QCOMPARE(attempts, failures == 2 ? QStringLiteral("6") : QString::number(kAttempts));
    QCOMPARE(rows().isEmpty(), failures != 2);
}

void TestServerRecords::configurationRefused_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("unknown store") << QByteArray("store = mysql\n") << QByteArray("store unknown");
    QTest::newRow("no connection")
        << QByteArray("store = postgresql\n") << QByteArray("connection missing");
    QTest::newRow("unknown key") << QByteArray("store = local\nserver = x\n")
                                 << QByteArray("key unknown");
    QTest::newRow("no equals sign") << QByteArray("postgresql\n") << QByteArray("line bad");
    QTest::newRow("store twice") << QByteArray("store = local\nstore = postgresql\n")
                                 << QByteArray("store repeated");
}

void TestServerRecords::configurationRefused() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, error);
    Machine a(server_->conninfo());
    QFile f(a.config);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(config);
    f.close();
    QCOMPARE(run(a, {"1", "read", "Easy"}).out, kHead + "error config " + error + "\n");
}

void TestServerRecords::movingIn() {
    // A machine's own records, kept before the classroom's server: Easy beats the server's,
    // Medium does not, Hard is not on the server yet.
    Machine server(server_->conninfo());
    QCOMPARE(run(server, {"1", "offer", "Easy"}, Offer(100, "Srv", "1p+3", "Srv")).out,
             kHead + "offered 1 1\n");
    QCOMPARE(run(server, {"1", "offer", "Medium"}, Offer(900, "Srv", "1p-2", "Srv")).out,
             kHead + "offered 1 1\n");
    Machine local(server_->conninfo());
    const QString store = local.dir.filePath("registry.sqlite3");
    QFile(store).open(QIODevice::WriteOnly);
    QVERIFY(::chmod(QFile::encodeName(store).constData(), 0600) == 0);
    QFile(local.config).remove(); // a machine without a server: its own store
    for (const char* level : {"Easy", "Medium", "Hard"})
        QCOMPARE(run(local, {"1", "offer", level}, Offer(500, "Loc", "1p+0", "Loc")).out,
                 kHead + "offered 1 1\n");
    Machine mover(server_->conninfo());
    QProcess p;
    p.start(kWriter, {"--config=" + mover.config, "--store=" + store, "--move-in"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), "Easy: speed moved in, error rate moved in\n"
                                        "Medium: speed kept the server's, error rate kept the "
                                        "server's\n"
                                        "Hard: speed moved in, error rate moved in\n");
    QCOMPARE(rows(), "Easy Ename 1 4c6f6300\n"
                     "Easy RateError 3 000000000000f03f\n"
                     "Easy Record 4 f4010000\n"
                     "Easy Vname 1 4c6f6300\n"
                     "Hard Ename 1 4c6f6300\n"
                     "Hard RateError 3 000000000000f03f\n"
                     "Hard Record 4 f4010000\n"
                     "Hard Vname 1 4c6f6300\n"
                     "Medium Ename 1 53727600\n"
                     "Medium RateError 3 000000000000d03f\n"
                     "Medium Record 4 84030000\n"
                     "Medium Vname 1 53727600");
}

void TestServerRecords::callersHomeIsNotConsulted() {
    // A user's own libpq files (a service file naming another server, a certificate authority
    // of their making) must not steer the writer that runs with their uid: the writer trusts
    // only what the machine's configuration names.
    if (::geteuid() != 0)
        QSKIP("running the writer as another user needs root");
    QTemporaryDir home;
    QVERIFY(::chmod(QFile::encodeName(home.path()).constData(), 0755) == 0);
    QVERIFY(QDir(home.path()).mkpath(".postgresql"));
    QVERIFY(QFile::copy(server_->caFile(), home.filePath(".postgresql/root.crt")));
    QFile service(home.filePath(".pg_service.conf"));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write(QStringLiteral("[velotip]\nhost=localhost\nport=%1\ndbname=velotip\n"
                                 "user=velotip_writer\nsslmode=verify-full\n")
                      .arg(server_->port())
                      .toUtf8());
    service.close();
    const QString user = QStringLiteral("velotip-tst-home");
    auto quietly = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        return p.waitForFinished() ? p.exitCode() : -1;
    };
    quietly("userdel", {user}); // a run that died before its clean-up
    QCOMPARE(quietly("useradd", {"--system", "--no-create-home", "--home-dir", home.path(),
                                 "--shell", "/usr/sbin/nologin", user}),
             0);
    auto removeUser = qScopeGuard([&] { quietly("userdel", {user}); });
    const QString password = server_->password(); // hex digits: nothing to quote
    for (const QString& connection :
         {QStringLiteral("host=localhost port=%1 dbname=velotip user=velotip_writer "
                         "password=%2 sslmode=verify-full")
              .arg(server_->port())
              .arg(password),
          QStringLiteral("service=velotip password=%1").arg(password)}) {
        Machine a(connection);
        QVERIFY(::chmod(QFile::encodeName(a.dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(a.config).constData(), 0644) == 0);
        QProcess p;
        p.start("setpriv", QStringList{"--reuid=" + user, "--regid=nogroup", "--clear-groups",
                                       kWriter, "--config=" + a.config, "1", "read", "Easy"});
        QVERIFY(p.waitForFinished(10000));
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY2(out.startsWith(kHead + "error server "), out);
    }
}

void TestServerRecords::programStoreOnTheServer() {
    // The windows' records store, over a writer configured for the server, in Italian.
    Machine a(server_->conninfo());
    WriterRecordsStore store(kWriter, a.options());
    RecordOffer offer{true, 250, QStringLiteral("Nicolò"), true, 0.5L, QStringLiteral("Zoë")};
    store.CheckWritable("Easy");
    QVERIFY(store.Offer("Easy", offer).speed);
    const RecordsRead read = store.ReadLevels(RecordLevels());
    QCOMPARE(read.unavailable, QString());
    QCOMPARE(read.levels[0].speed.value, std::optional<int32_t>(250));
    QCOMPARE(read.levels[0].speedHolder.value, std::optional<QString>("Nicolò"));
    QCOMPARE(read.levels[0].rateHolder.value, std::optional<QString>("Zoë"));
    QVERIFY(!read.levels[1].found);

    Machine wrong(server_->conninfo("password=wrong"));
    WriterRecordsStore refused(kWriter, wrong.options());
    QVERIFY(refused.ReadLevels({"Easy"}).unavailable.startsWith(
        "Il server dei record localhost non ha accettato l'accesso di Velotip: nome utente o "
        "password sbagliati ("));
    Machine noDatabase(server_->conninfo("dbname=velotip_nowhere"));
    const QString missing =
        WriterRecordsStore(kWriter, noDatabase.options()).ReadLevels({"Easy"}).unavailable;
    QVERIFY2(missing.startsWith("Il server dei record localhost non ha il database indicato in "
                                "records.conf (dbname): l'amministratore corregge il nome ("),
             qPrintable(missing));
    QVERIFY2(missing.contains("\"velotip_nowhere\"") && !missing.contains("3D000"),
             qPrintable(missing));
    try {
        refused.CheckWritable("Easy");
        QFAIL("a refused server let the names be asked");
    } catch (const Exception& e) {
        QVERIFY2(e.Message().contains("password"), qPrintable(e.Message()));
    }
}

void TestServerRecords::testTakenWhileTheServerFails_data() {
    QTest::addColumn<bool>("downAtStart");
    QTest::newRow("down when the window opens") << true;
    QTest::newRow("down between the last key and the store") << false;
}

void TestServerRecords::testTakenWhileTheServerFails() {
    // A whole Easy test typed with keys on a classroom machine: the server failing never stops
    // the test; at its end nothing is stored, here or there, and the user is told why.
    QFETCH(bool, downAtStart);
    Machine a(server_->conninfo());
    TestWindowFixture f(
        5, {"uno due", "tre quattro", "cinque sei", "sette otto", "nove dieci", "undici"});
    qunsetenv("VELOTIP_REGISTRY");
    ScopedSeam<RecordsStore, WriterRecordsStore> records(kWriter, a.options(1000));
    if (downAtStart)
        QVERIFY(server_->stop());
    f.open();
    f.w->Button5Click();
    if (!downAtStart)
        QVERIFY(server_->stop());
    for (int i = 1; i <= 5; ++i)
        QTest::keyClicks(f.w->txtWrite, f.w->labView->text());
    QVERIFY(f.w->Finished);
    QVERIFY(f.dialogs->texts("input").isEmpty()); // no names asked for records that cannot stay
    const QString why =
        downAtStart ? f.dialogs->texts("message").value(0) : f.dialogs->texts("error").value(0);
    const QString unreachable = "Il server dei record localhost non è raggiungibile (";
    QVERIFY2(why.startsWith(downAtStart ? "I record non sono stati aggiornati: " + unreachable
                                        : unreachable),
             qPrintable(why + " | " + f.dialogs->texts("message").join('|') + " | " +
                        f.dialogs->texts("error").join('|')));
    QVERIFY(!QFile::exists(a.dir.filePath("registry.sqlite3")));
    QVERIFY(server_->restart());
    QCOMPARE(rows(), QString());
}

QTEST_MAIN(TestServerRecords)
#include "tst_server_records.moc"
