// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The server the records' tests run against, checked through libpq as the writer meets it: TLS
// that trusts only the test's authority and the name localhost, the writer's password and
// rights, a proxy that stalls, hangs mid-conversation or drops, and a server that stops or
// crashes and comes back with what was committed.
#include "PostgresServer.h"
#include "TcpFaultProxy.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <libpq-fe.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

// Deleter that makes Connection call PQfinish when it goes out of scope, including after a failed
// connect, where libpq still returns an object to free.
struct Finish {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, Finish>;

// Blocks until libpq connects or gives up; the outcome is not checked here, so callers use
// Connected and ErrorOf.
Connection Connect(const QString& conninfo) {
    return Connection(PQconnectdb(conninfo.toUtf8().constData()));
}

// Only CONNECTION_OK counts; a failed or unfinished connection reads as not connected.
bool Connected(const Connection& connection) {
    return PQstatus(connection.get()) == CONNECTION_OK;
}

// libpq's last error for the connection, with its trailing newline trimmed so it can be searched
// and printed.
QString ErrorOf(const Connection& connection) {
    return QString::fromUtf8(PQerrorMessage(connection.get())).trimmed();
}

// One statement's outcome: its first row's fields joined by '|', or its SQLSTATE and message.
struct Outcome {
    bool ok = false;
    QString rows, state, message;
};

// On success, joins each row's fields with '|' and the rows with newlines, so a row ('Easy',
// 'Record') becomes "Easy|Record"; on failure, keeps the SQLSTATE and the message instead.
Outcome Exec(const Connection& connection, const QString& statement) {
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(connection.get(), statement.toUtf8().constData()), &PQclear);
    Outcome outcome;
    const ExecStatusType status = PQresultStatus(result.get());
    // Commands and queries both count as success; any other status, including a missing result, is
    // a failure.
    outcome.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!outcome.ok) {
        outcome.state = QString::fromUtf8(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE));
        outcome.message = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
        // When the result carries no message, the connection's own error is used instead, so a
        // failure always comes with some text.
        if (outcome.message.isEmpty())
            outcome.message = ErrorOf(connection);
        return outcome;
    }
    QStringList rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        QStringList fields;
        for (int field = 0; field < PQnfields(result.get()); ++field)
            fields << QString::fromUtf8(PQgetvalue(result.get(), row, field));
        rows << fields.join('|');
    }
    outcome.rows = rows.join('\n');
    return outcome;
}

// Counts how often words appears in the file, or returns -1 when the file cannot be opened.
int CountIn(const QString& file, const QString& words) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(words.toUtf8())) : -1;
}

// Every table and column in the schemas the writer could touch, as the superuser sees them.
const char* kSchemaShape =
    "SELECT string_agg(table_schema || '.' || table_name || '.' || column_name || ':' || "
    "data_type, ',' ORDER BY table_schema, table_name, ordinal_position) "
    "FROM information_schema.columns WHERE table_schema IN ('velotip', 'public')";

} // namespace

class TestPostgresServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tlsAndPassword_data();
    void tlsAndPassword();
    void anotherUserConnectsWithTheAuthority();
    void writerChangesRecords();
    void writerCannotChangeTheSchema_data();
    void writerCannotChangeTheSchema();
    void proxyForwards();
    void proxyFaults_data();
    void proxyFaults();
    void proxyHoldsAndResumesAnOpenConnection();
    void stoppedOrCrashedServerComesBack_data();
    void stoppedOrCrashedServerComesBack();

private:
    // Runs statements as the superuser and returns the server's output on success; otherwise it
    // logs the output and returns the marker <failed>.
    QString superuser(const QString& statements);

    // One server for the whole test case, started in initTestCase; tests stop and restart it but
    // never replace it.
    std::unique_ptr<PostgresServer> server_;
    // The schema as it stood at start, compared after each refused statement to show nothing
    // changed.
    QString schemaShape_;
};

QString TestPostgresServer::superuser(const QString& statements) {
    bool ok = false;
    const QString out = server_->sql(statements, ok);
    if (!ok)
        qWarning("%s", qPrintable(out));
    return ok ? out : QStringLiteral("<failed>");
}

void TestPostgresServer::initTestCase() {
    QElapsedTimer clock;
    clock.start();
    server_ = std::make_unique<PostgresServer>();
    QVERIFY2(server_->started(), qPrintable(server_->error()));
    qInfo("pg_server.sh start took %lld ms", clock.elapsed());
    schemaShape_ = superuser(kSchemaShape);
    // Guards against an empty or failed shape: the records' data column must be present as bytea.
    QVERIFY(schemaShape_.contains("velotip.level_values.data:bytea"));
}

void TestPostgresServer::init() {
    // Each test starts with no levels, and deleting the levels must also empty level_values, which
    // the count checks.
    QCOMPARE(superuser("DELETE FROM velotip.levels; SELECT count(*) FROM velotip.level_values"),
             QStringLiteral("0"));
}

void TestPostgresServer::tlsAndPassword_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("tls");
    QTest::addColumn<QStringList>("words");
    // An empty extra uses the default connection string, which must connect with TLS on; tls is
    // the server's ssl column, t or f.
    QTest::newRow("verify-full, the certificate's name") << "" << true << "t" << QStringList{};
    // Connecting by address fails, because the certificate names only localhost.
    QTest::newRow("verify-full, an address the certificate does not name")
        << "host=127.0.0.1" << false << ""
        << QStringList{"\"localhost\"", "does not match host name \"127.0.0.1\""};
    // The server's own certificate given as the authority did not sign it, so verification fails.
    QTest::newRow("verify-full, an authority that did not sign it")
        << "sslrootcert=FOLDER/tls/server.crt" << false << ""
        << QStringList{"certificate verify failed"};
    QTest::newRow("wrong password")
        << "password=wrong" << false << ""
        << QStringList{"password authentication failed", "\"velotip_writer\""};
    // With TLS off the writer still connects, and pg_stat_ssl must show f.
    QTest::newRow("plain TCP") << "sslmode=disable" << true << "f" << QStringList{};
}

void TestPostgresServer::tlsAndPassword() {
    QFETCH(QString, extra);
    QFETCH(bool, connects);
    QFETCH(QString, tls);
    QFETCH(QStringList, words);
    const Connection connection =
        Connect(server_->conninfo(extra.replace("FOLDER", server_->folder())));
    QCOMPARE(Connected(connection), connects);
    if (!connects) {
        for (const QString& word : words)
            QVERIFY2(ErrorOf(connection).contains(word), qPrintable(ErrorOf(connection)));
        return;
    }
    // The server's own view of the connection, not just the client's.
    const Outcome seen = Exec(connection, "SELECT current_user, ssl FROM pg_stat_ssl "
                                          "WHERE pid = pg_backend_pid()");
    QVERIFY2(seen.ok, qPrintable(seen.message));
    QCOMPARE(seen.rows, "velotip_writer|" + tls);
    // libpq's own view of TLS must agree with the server's.
    QCOMPARE(PQsslInUse(connection.get()) == 1, tls == "t");
}

void TestPostgresServer::anotherUserConnectsWithTheAuthority() {
    // The writer may run as a user that owns nothing of the server's folder.
    if (::geteuid() != 0)
        QSKIP("switching users needs root");
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no home and the root folder as the working directory, psql has nothing of its own to
    // read, so the connection string alone must be enough.
    env.insert("HOME", "/nonexistent");
    psql.setProcessEnvironment(env);
    psql.setWorkingDirectory("/");
    // setpriv switches to uid and gid 4242 with no supplementary groups; psql's -X skips any
    // startup file, and -At prints the bare value.
    psql.start("setpriv", {"--reuid=4242", "--regid=4242", "--clear-groups", "--", "psql",
                           server_->conninfo(), "-AtXc", "SELECT current_user"});
    QVERIFY(psql.waitForFinished(30000));
    QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
    QCOMPARE(psql.readAllStandardOutput().trimmed(), QByteArray("velotip_writer"));
}

void TestPostgresServer::writerChangesRecords() {
    const Connection writer = Connect(server_->conninfo());
    QVERIFY2(Connected(writer), qPrintable(ErrorOf(writer)));
    // Covers each kind of write the writer makes on records: inserting levels and values, updating
    // a value, and deleting a level.
    const QStringList steps = {
        "INSERT INTO velotip.levels VALUES ('Easy'), ('Hard')",
        "INSERT INTO velotip.level_values VALUES ('Easy', 'Record', 4, '\\x9c010000'), "
        "('Easy', 'Vname', 1, '\\x41646100'), ('Hard', 'Record', 4, '\\x2c010000')",
        "UPDATE velotip.level_values SET data = '\\x9d010000' "
        "WHERE level = 'Easy' AND name = 'Record'",
        "DELETE FROM velotip.levels WHERE level = 'Hard'",
    };
    for (const QString& step : steps) {
        const Outcome done = Exec(writer, step);
        QVERIFY2(done.ok, qPrintable(step + ": " + done.message));
    }
    const Outcome read = Exec(writer, "SELECT string_agg(level || name || type || "
                                      "encode(data, 'hex'), ',' ORDER BY level, name) "
                                      "FROM velotip.level_values");
    QVERIFY2(read.ok, qPrintable(read.message));
    // Hard is gone together with its value, and Easy's Record holds the updated bytes.
    QCOMPARE(read.rows, "EasyRecord49d010000,EasyVname141646100");
    // Committed, and the deleted level's values went with it.
    QCOMPARE(superuser("SELECT string_agg(level || '.' || name, ',' ORDER BY level, name) "
                       "FROM velotip.level_values"),
             QStringLiteral("Easy.Record,Easy.Vname"));
    QCOMPARE(superuser("SELECT string_agg(level, ',') FROM velotip.levels"),
             QStringLiteral("Easy"));
}

void TestPostgresServer::writerCannotChangeTheSchema_data() {
    QTest::addColumn<QString>("statement");
    QTest::newRow("create table in velotip") << "CREATE TABLE velotip.extra (a int)";
    QTest::newRow("create table in public") << "CREATE TABLE public.extra (a int)";
    QTest::newRow("create schema") << "CREATE SCHEMA extra";
    QTest::newRow("alter table") << "ALTER TABLE velotip.levels ADD COLUMN extra int";
    QTest::newRow("alter column") << "ALTER TABLE velotip.level_values ALTER data TYPE text";
    QTest::newRow("drop table") << "DROP TABLE velotip.level_values";
    QTest::newRow("truncate") << "TRUNCATE velotip.levels CASCADE";
    QTest::newRow("become the owner") << "SET ROLE velotip_owner";
    QTest::newRow("join the owner") << "GRANT velotip_owner TO velotip_writer";
    QTest::newRow("more rights") << "ALTER ROLE velotip_writer CREATEDB";
}

void TestPostgresServer::writerCannotChangeTheSchema() {
    QFETCH(QString, statement);
    // A level exists before the refused statement, so a truncate or drop that got through would
    // show as that level going missing.
    QCOMPARE(superuser("INSERT INTO velotip.levels VALUES ('Medium')"), QString());
    const Connection writer = Connect(server_->conninfo());
    QVERIFY2(Connected(writer), qPrintable(ErrorOf(writer)));
    const Outcome refused = Exec(writer, statement);
    QVERIFY(!refused.ok);
    // 42501 is PostgreSQL's insufficient-privilege code: each row must be refused for lack of
    // rights, not for bad syntax or a missing object.
    QVERIFY2(refused.state == "42501", qPrintable(refused.state + " " + refused.message));
    QVERIFY2(refused.message.contains("permission denied") ||
                 refused.message.contains("must be owner") ||
                 refused.message.contains("must have admin option"),
             qPrintable(refused.message));
    // Neither the schema nor the data changed.
    QCOMPARE(superuser(kSchemaShape), schemaShape_);
    QCOMPARE(superuser("SELECT string_agg(level, ',') FROM velotip.levels"),
             QStringLiteral("Medium"));
}

void TestPostgresServer::proxyForwards() {
    TcpFaultProxy proxy(server_->port());
    QVERIFY(proxy.listening());
    const Connection writer =
        Connect(server_->conninfo(QStringLiteral("port=%1").arg(proxy.port())));
    QVERIFY2(Connected(writer), qPrintable(ErrorOf(writer)));
    // inet_server_port shows the connection reached the real server through the proxy, and the
    // query shows data flowing both ways.
    const Outcome answer = Exec(writer, "SELECT inet_server_port(), 6 * 7");
    QVERIFY2(answer.ok, qPrintable(answer.message));
    QCOMPARE(answer.rows, QStringLiteral("%1|42").arg(server_->port()));
    QCOMPARE(proxy.accepted(), 1);
    QVERIFY(proxy.serverBytes() > 0 && proxy.clientBytes() > 0);
}

void TestPostgresServer::proxyFaults_data() {
    QTest::addColumn<TcpFaultProxy::Mode>("mode");
    QTest::addColumn<int>("stallAfter");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("serverBytes");
    QTest::addColumn<int>("clientBytes");
    // The expected counts are the bytes the proxy let through toward each side before the fault.
    QTest::newRow("stall") << TcpFaultProxy::Mode::Stall << 0 << "timeout expired" << 0 << 0;
    // The server's one-byte yes to TLS goes through, its handshake never does.
    QTest::newRow("stall after the first byte")
        << TcpFaultProxy::Mode::StallAfter << 1 << "timeout expired" << 1 << 8;
    QTest::newRow("drop") << TcpFaultProxy::Mode::Drop << 0
                          << "server closed the connection unexpectedly" << 0 << 0;
}

void TestPostgresServer::proxyFaults() {
    QFETCH(TcpFaultProxy::Mode, mode);
    QFETCH(int, stallAfter);
    QFETCH(QString, cause);
    QFETCH(int, serverBytes);
    QFETCH(int, clientBytes);
    TcpFaultProxy proxy(server_->port());
    QVERIFY(proxy.listening());
    proxy.setMode(mode, stallAfter);
    QElapsedTimer clock;
    clock.start();
    const Connection writer =
        Connect(server_->conninfo(QStringLiteral("port=%1 connect_timeout=2").arg(proxy.port())));
    const qint64 waited = clock.elapsed();
    qInfo("connect failed after %lld ms: %s", waited, qPrintable(ErrorOf(writer)));
    QVERIFY(!Connected(writer));
    QVERIFY2(ErrorOf(writer).contains(cause), qPrintable(ErrorOf(writer)));
    // Bounded: a hang would be caught here rather than by the suite's time-out.
    QVERIFY(waited < 15000);
    // libpq may make more than one attempt, so only a lower bound on accepted connections is
    // checked.
    QVERIFY(proxy.accepted() >= 1);
    QCOMPARE(int(proxy.serverBytes()), serverBytes);
    QCOMPARE(int(proxy.clientBytes()), clientBytes);
}

void TestPostgresServer::proxyHoldsAndResumesAnOpenConnection() {
    TcpFaultProxy proxy(server_->port());
    const Connection writer =
        Connect(server_->conninfo(QStringLiteral("port=%1").arg(proxy.port())));
    QVERIFY2(Connected(writer), qPrintable(ErrorOf(writer)));

    // Stalls a connection that is already open: the query is sent without waiting, and the socket
    // must then stay silent.
    proxy.setMode(TcpFaultProxy::Mode::Stall);
    const std::size_t before = proxy.serverBytes();
    QVERIFY(PQsendQuery(writer.get(), "SELECT 'answered'"));
    pollfd socket{PQsocket(writer.get()), POLLIN, 0};
    // poll returns 0 on its time-out, so nothing arrived within 300 ms.
    QCOMPARE(poll(&socket, 1, 300), 0); // held: nothing comes back
    QCOMPARE(proxy.serverBytes(), before);

    // Back to forwarding: the held query now completes, and PQgetResult blocks until it does.
    proxy.setMode(TcpFaultProxy::Mode::Forward);
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(writer.get()), &PQclear);
    QCOMPARE(PQresultStatus(result.get()), PGRES_TUPLES_OK);
    QCOMPARE(PQgetvalue(result.get(), 0, 0), "answered");
    // A second PQgetResult that returns null ends the query's results, which libpq requires before
    // the next command.
    result.reset(PQgetResult(writer.get()));
    QVERIFY(!result);

    // Dropping this same connection makes the next statement fail and leaves libpq's connection
    // bad, while the proxy still saw only one connection.
    proxy.setMode(TcpFaultProxy::Mode::Drop);
    const Outcome dropped = Exec(writer, "SELECT 1");
    QVERIFY(!dropped.ok);
    QCOMPARE(PQstatus(writer.get()), CONNECTION_BAD);
    QCOMPARE(proxy.accepted(), 1);
}

void TestPostgresServer::stoppedOrCrashedServerComesBack_data() {
    QTest::addColumn<bool>("crash");
    QTest::newRow("stop") << false;
    QTest::newRow("kill") << true;
}

void TestPostgresServer::stoppedOrCrashedServerComesBack() {
    QFETCH(bool, crash);
    // The line the server logs when it recovers from an unclean end; it is counted before and
    // after, so only a new occurrence counts.
    const QString recovery = "database system was not properly shut down";
    const int recoveries = CountIn(server_->logFile(), recovery);
    const Connection committed = Connect(server_->conninfo());
    // One connection commits its row, while the other still has a transaction open when the server
    // goes down.
    const Connection open = Connect(server_->conninfo());
    QVERIFY2(Connected(committed) && Connected(open), qPrintable(ErrorOf(committed)));
    QVERIFY(Exec(committed, "INSERT INTO velotip.levels VALUES ('Hard')").ok);
    QVERIFY(Exec(open, "BEGIN").ok);
    QVERIFY(Exec(open, "INSERT INTO velotip.levels VALUES ('Medium')").ok);

    // kill crashes the server and stop shuts it down cleanly; either way, existing connections
    // must break and new ones must be refused.
    QVERIFY2(crash ? server_->kill() : server_->stop(), qPrintable(server_->error()));
    QVERIFY(!Exec(committed, "SELECT 1").ok);
    // The open transaction cannot commit, so its insert is lost.
    QVERIFY(!Exec(open, "COMMIT").ok);
    QVERIFY(!Connected(Connect(server_->conninfo())));

    const quint16 port = server_->port();
    QVERIFY2(server_->restart(), qPrintable(server_->error()));
    // The restarted server must keep its port, so the earlier conninfo still works.
    QCOMPARE(server_->port(), port);
    const Connection again = Connect(server_->conninfo());
    QVERIFY2(Connected(again), qPrintable(ErrorOf(again)));
    const Outcome levels = Exec(again, "SELECT string_agg(level, ',') FROM velotip.levels");
    QVERIFY2(levels.ok, qPrintable(levels.message));
    // Only the committed level survives; the open transaction's Medium is gone in both cases.
    QCOMPARE(levels.rows, QStringLiteral("Hard"));
    // Only a crash sends the server through recovery; a clean stop adds no such log line.
    QCOMPARE(CountIn(server_->logFile(), recovery), recoveries + (crash ? 1 : 0));
}

QTEST_GUILESS_MAIN(TestPostgresServer)
#include "tst_postgres_server.moc"
