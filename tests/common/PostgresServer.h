// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A PostgreSQL server of the test's own, with the records' schema, in a temporary folder: made
// by tests/postgres/pg_server.sh on construction, stopped and removed on destruction. Check
// started() (and error()) before using it. The suite's CMake calls
// velotip_use_postgres_server(target) for the script's and the schema's paths.
class PostgresServer {
public:
    PostgresServer() : dir_(std::make_unique<QTemporaryDir>()) {
        if (!dir_->isValid()) {
            error_ = QStringLiteral("no temporary folder: ") + dir_->errorString();
            return;
        }
        if (!script({QStringLiteral("start"), folder(), QStringLiteral(VELOTIP_PG_SCHEMA)}))
            return;
        QFile env(dir_->filePath(QStringLiteral("server.env")));
        if (!env.open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("no server.env: ") + env.errorString();
            return;
        }
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                env_.insert(QString::fromUtf8(line.left(equals)),
                            QString::fromUtf8(line.mid(equals + 1)));
        }
        started_ = port() != 0 && !password().isEmpty() && !caFile().isEmpty();
        if (!started_)
            error_ = QStringLiteral("server.env is incomplete");
    }

    ~PostgresServer() {
        if (started_)
            script({QStringLiteral("stop"), folder()});
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool started() const { return started_; }
    // What went wrong in the last call that failed, with the script's own words.
    QString error() const { return error_; }

    quint16 port() const { return env_.value(QStringLiteral("PGPORT")).toUShort(); }
    QString caFile() const { return env_.value(QStringLiteral("CA_FILE")); }
    QString password() const { return env_.value(QStringLiteral("PASSWORD")); }
    QString socketDir() const { return env_.value(QStringLiteral("SOCKET_DIR")); }
    QString database() const { return env_.value(QStringLiteral("DATABASE")); }
    QString folder() const { return dir_->path(); }
    // The server's own log, where a crash's recovery shows.
    QString logFile() const { return dir_->filePath(QStringLiteral("server.log")); }

    // The writer's role over TLS checked against the test's authority; extra parameters come
    // last, so they override these ones.
    QString conninfo(const QString& extra = {}) const {
        QString info = QStringLiteral("host=localhost port=%1 dbname=%2 user=velotip_writer "
                                      "password=%3 sslmode=verify-full sslrootcert=%4")
                           .arg(port())
                           .arg(Quoted(database()), Quoted(password()), Quoted(caFile()));
        if (!extra.isEmpty())
            info += QLatin1Char(' ') + extra;
        return info;
    }

    // Runs statements as the superuser; gives psql's rows (-At, without the last newline),
    // or its error when ok comes back false: QVERIFY2(ok, qPrintable(out)).
    QString sql(const QString& statements, bool& ok) {
        ok = script({QStringLiteral("sql"), folder(), statements});
        return ok ? output_ : error_;
    }

    bool stop() { return script({QStringLiteral("stop"), folder()}); }
    // An immediate shutdown: open connections break, the next start recovers as after a crash.
    bool kill() { return script({QStringLiteral("kill"), folder()}); }
    // Stops the server when it runs, then starts it on the same port.
    bool restart() { return script({QStringLiteral("restart"), folder()}); }

private:
    static QString Quoted(QString value) {
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('\''), QLatin1String("\\'"));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    }

    bool script(const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral("bash"),
                      QStringList{QStringLiteral(VELOTIP_PG_SERVER_SCRIPT)} + args);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            error_ = QStringLiteral("pg_server.sh %1 did not finish").arg(args.value(0));
            return false;
        }
        output_ = QString::fromUtf8(process.readAllStandardOutput());
        if (output_.endsWith(QLatin1Char('\n')))
            output_.chop(1);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            error_ = QStringLiteral("pg_server.sh %1 failed: %2")
                         .arg(args.value(0),
                              QString::fromUtf8(process.readAllStandardError()).trimmed());
            return false;
        }
        return true;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QHash<QString, QString> env_;
    QString output_, error_;
    bool started_ = false;
};
