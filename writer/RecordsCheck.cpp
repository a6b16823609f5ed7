// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "RecordsCheck.h"
#include "PqLibrary.h"
#include "RecordsConfig.h"
#include <string_view>
#include <sys/stat.h>

namespace {

// Prints one line per check step to out, in the form "step: ok", "note", "FAILED" or "not tried",
// and counts the failures. end() prints the summary and gives the exit status. Notes never count
// as failures.
class Steps {
public:
    explicit Steps(std::FILE* out) : out_(out) {}

    // With a detail the line reads "step: ok, detail"; without one it reads "step: ok".
    void ok(const char* step, const std::string& detail = {}) {
        std::fprintf(out_, "%s: ok%s%s\n", step, detail.empty() ? "" : ", ", detail.c_str());
    }
    void note(const char* step, const std::string& detail) {
        std::fprintf(out_, "%s: note, %s\n", step, detail.c_str());
    }
    // What went wrong, then what to change.
    void failed(const char* step, const std::string& what, const std::string& change) {
        failures_++;
        std::fprintf(out_, "%s: FAILED, %s; change: %s\n", step, what.c_str(), change.c_str());
    }
    void notTried(const char* step) { std::fprintf(out_, "%s: not tried\n", step); }
    // Two failures print "result: 2 steps FAILED" and return 1, while none return 0.
    int end() {
        if (failures_ == 0)
            std::fprintf(out_, "result: every step passed\n");
        else
            std::fprintf(out_, "result: %d step%s FAILED\n", failures_, failures_ == 1 ? "" : "s");
        return failures_ == 0 ? 0 : 1;
    }

private:
    std::FILE* out_;
    int failures_ = 0;
};

// Wraps the server's words in parentheses after a leading space, or gives nothing when there are
// none.
std::string ServerSaid(const std::string& detail) {
    return detail.empty() ? std::string() : " (the server said: " + detail + ")";
}

// What the administrator changes for each cause of a refused connection.
std::string ConnectionAdvice(const std::string& cause) {
    // A timeout gets the same advice as an unreachable server. Any cause not named here, including
    // an empty one, falls through to the last line.
    if (cause == "library")
        return "install libpq5 (apt-get install libpq5)";
    if (cause == "connection-string")
        return "write the connection line as key=value pairs separated by blanks; put a value "
               "with blanks or quotes between single quotes, with \\' for a quote and \\\\ for a "
               "backslash, as in password='my secret'";
    if (cause == "unreachable" || cause == "timeout")
        return "check host= and port= in the connection line; on the server, listen_addresses "
               "in postgresql.conf must include an address this machine reaches (Debian's "
               "default is localhost alone, which needs a restart to change), and the port "
               "(5432) must pass the firewalls between";
    if (cause == "auth")
        return "user= and password= in the connection line must be those of the server's role "
               "(on the server: ALTER ROLE <user> PASSWORD '...'); a password with blanks or "
               "quotes goes between single quotes";
    if (cause == "database")
        return "dbname= in the connection line must name the room's database on the server "
               "(psql -l on the server lists them)";
    if (cause == "certificate")
        return "copy the server's certificate authority to the file sslrootcert= names, mode "
               "0644, and name the server in host= as its certificate does; the file is read "
               "with the rights of velotip-records, never root's";
    if (cause == "denied")
        return "add to the server's pg_hba.conf, above its first 'host' line, 'hostssl <database> "
               "<user> <this machine's network> scram-sha-256', then reload the server "
               "(pg_ctlcluster <version> <cluster> reload); when the server's words end with "
               "'no encryption', put sslmode=verify-full in the connection line instead";
    if (cause == "lost")
        return "the server closed the connection: see its log";
    return "see the server's words";
}

// A statement's failure in words, and what to change.
std::string Why(const ServerSession::Result& r) {
    // A timeout becomes a sentence. Otherwise the server's message is used, or the state code when
    // the message is empty.
    if (r.state == "timeout")
        return "no answer within the wait";
    return r.message.empty() ? r.state : r.message;
}

std::string RightAdvice(const char* right, const std::string& tables, const std::string& user) {
    // RightAdvice("INSERT", tables, "u") reads "on the server, as the database's owner: GRANT
    // INSERT ON velotip.levels, velotip.level_values TO u ...".
    return std::string("on the server, as the database's owner: GRANT ") + right + " ON " + tables +
           " TO " + user + " (velotip-records.sql grants it)";
}

std::string Cell(const ServerSession::Result& r, size_t column) {
    // The first row's column as text. It is empty when there is no row, when the column is out of
    // range, or when the value is SQL NULL, so NULL and an empty text read alike.
    if (r.rows.empty() || r.rows[0].size() <= column || !r.rows[0][column])
        return {};
    return *r.rows[0][column];
}

// The columns velotip-records uses, as "table.column type" in the order the query gives them.
constexpr std::string_view kColumns = "level_values.data bytea,level_values.level text,"
                                      "level_values.name text,level_values.type integer,"
                                      "levels.level text";

// The files the connection line names, and which velotip-records must read with the rights
// of whoever runs it: mode 0644 and folders every user may enter; an empty text when so.
std::string UnreadableFile(const std::string& file) {
    struct stat st {};
    // Returns the first problem found: the file is missing, others cannot read it, or a folder
    // above it cannot be entered by others.
    if (::stat(file.c_str(), &st) != 0)
        return file + " is missing";
    if (!(st.st_mode & S_IROTH)) {
        char mode[8];
        // The permission bits are printed as four octal digits, for example 0600.
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return file + " is mode " + mode + ", so velotip-records cannot read it for the users";
    }
    // For "/etc/velotip/ca.crt" the loop checks "/etc/velotip" and then "/etc", and stops on the
    // empty text, so "/" itself is never checked. A folder that stat cannot read is passed over.
    for (std::string folder = file.substr(0, file.rfind('/')); !folder.empty();
         folder = folder.substr(0, folder.rfind('/'))) {
        if (::stat(folder.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH))
            return "the folder " + folder + " is closed to other users";
    }
    return {};
}

// libpq's own parser splits the connection line, so quoting is read as a connection would read it.
// Only sslrootcert and sslcert are checked. If libpq cannot be loaded or the line cannot be
// parsed, the function returns true and leaves the report to the connection step.
bool CheckFiles(const std::string& connection, Steps& steps) {
    const PqApi* pq = LoadPq();
    if (!pq)
        return true; // the connection's step names what is missing
    char* error = nullptr;
    PQconninfoOption* options = pq->conninfoParse(connection.c_str(), &error);
    // conninfoParse may set error on failure, and error is released with libpq's freemem.
    if (error)
        pq->freemem(error);
    if (!options)
        return true; // likewise
    std::string problem, named;
    // libpq ends the option array with an entry whose keyword is null.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const std::string keyword = o->keyword;
        if (!o->val || (keyword != "sslrootcert" && keyword != "sslcert"))
            continue;
        named += (named.empty() ? "" : ", ") + std::string(o->val);
        // Every named file is listed, but only the first problem is reported.
        if (problem.empty())
            problem = UnreadableFile(o->val);
    }
    pq->conninfoFree(options);
    if (!problem.empty()) {
        steps.failed("files", problem,
                     "install -m 0644 the server's certificate authority there (it is no "
                     "secret), in a folder every user may enter");
        return false;
    }
    // When neither file is named, only a note is printed, and the step does not count as a
    // failure.
    if (named.empty())
        steps.note("files", "the connection line names no sslrootcert, so the server's "
                            "certificate cannot be verified");
    else
        steps.ok("files", named + " readable by velotip-records");
    return true;
}

// Steps run in order: files, libpq, connection, tls, tables, read, add, change, delete. A failure
// that leaves nothing to query stops the run, and the steps after it print "not tried". The return
// value is the exit status from end().
int CheckServer(const ServerPlace& server, Steps& steps) {
    CheckFiles(server.connection, steps);
    ServerSession session(server);
    const WriterReply refused = session.open();
    if (refused.failure != WriterFailure::None) {
        // Any cause other than library means libpq loaded, so that step passes before the
        // connection fails.
        if (refused.cause != "library")
            steps.ok("libpq");
        steps.failed(refused.cause == "library" ? "libpq" : "connection",
                     refused.cause +
                         (refused.server.empty() ? std::string() : " at " + refused.server) +
                         ServerSaid(refused.detail),
                     ConnectionAdvice(refused.cause));
        for (const char* step : {"tables", "read", "add", "change", "delete"})
            steps.notTried(step);
        return steps.end();
    }
    steps.ok("libpq");
    // Who and where, and whether the server's identity was checked on an encrypted line.
    const auto who = session.run(
        "SELECT current_user, current_database(), coalesce(host(inet_server_addr()), 'socket'),"
        " coalesce((SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()), false),"
        " current_setting('server_version')");
    if (!who.ok) {
        steps.failed("connection", Why(who), ConnectionAdvice("lost"));
        return steps.end();
    }
    const std::string user = Cell(who, 0);
    steps.ok("connection", "as " + user + " to database " + Cell(who, 1) + " at " + Cell(who, 2) +
                               ", PostgreSQL " + Cell(who, 4));
    // PostgreSQL gives booleans as "t" or "f". Anything but "t", an empty cell included, fails the
    // tls step, and the checks still go on.
    if (Cell(who, 3) != "t")
        steps.failed("tls", "the connection is not encrypted",
                     "put sslmode=verify-full and sslrootcert=/etc/velotip/server-ca.crt in the "
                     "connection line, and on the server let this machine in with 'hostssl' "
                     "lines only");
    else
        steps.ok("tls", "encrypted");

    // The tables and columns, from the catalogue, which every role may read.
    const auto columns = session.run(
        "SELECT string_agg(c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, NULL),"
        " ',' ORDER BY c.relname, a.attname) FROM pg_catalog.pg_attribute a"
        " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
        " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = 'velotip' AND c.relname IN ('levels', 'level_values')"
        " AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped");
    if (!columns.ok) {
        steps.failed("tables", Why(columns), ConnectionAdvice("lost"));
        return steps.end();
    }
    const std::string found = Cell(columns, 0);
    // With no matching table, string_agg gives NULL, which Cell turns into the empty text.
    if (found != kColumns) {
        steps.failed("tables",
                     found.empty()
                         ? "no tables velotip.levels and velotip.level_values in "
                           "database " +
                               Cell(who, 1)
                         : "the tables are not those of velotip-records.sql (" + found + ")",
                     "run /usr/share/velotip/velotip-records.sql in the room's database, "
                     "which is the one dbname= names");
        for (const char* step : {"read", "add", "change", "delete"})
            steps.notTried(step);
        return steps.end();
    }
    steps.ok("tables", "velotip.levels and velotip.level_values");

    // Each right on its own, in one transaction that is rolled back: a savepoint per step, so
    // that one refusal leaves the following steps to be tried.
    const std::string tables = "velotip.levels, velotip.level_values";
    // A step's name, the right its advice grants, and the statements run in order under one
    // savepoint.
    struct Try {
        const char* step;
        const char* right;
        std::vector<const char*> statements;
    };
    // Every statement touches only the level Easy. The change step locks the row the add step
    // inserted and then rewrites its value with an upsert.
    const Try tries[] = {
        {"read",
         "SELECT",
         {"SELECT count(*) FROM velotip.levels l LEFT JOIN velotip.level_values v"
          " ON v.level = l.level"}},
        {"add",
         "INSERT",
         {"INSERT INTO velotip.levels (level) VALUES ('Easy') ON CONFLICT DO NOTHING",
          "INSERT INTO velotip.level_values (level, name, type, data)"
          " VALUES ('Easy', 'Record', 4, '\\x00000000') ON CONFLICT DO NOTHING"}},
        {"change",
         "UPDATE",
         {"SELECT level FROM velotip.levels WHERE level = 'Easy' FOR UPDATE",
          "INSERT INTO velotip.level_values (level, name, type, data)"
          " VALUES ('Easy', 'Record', 4, '\\x00000000') ON CONFLICT (level, name)"
          " DO UPDATE SET type = excluded.type, data = excluded.data"}},
        {"delete", "DELETE", {"DELETE FROM velotip.levels WHERE level = 'Easy'"}},
    };
    // A failed BEGIN is reported against read, the first step that needs the transaction.
    auto begun = session.run("BEGIN");
    if (!begun.ok) {
        steps.failed("read", Why(begun), ConnectionAdvice("lost"));
        return steps.end();
    }
    // A step's changes stay for the next ones (a change needs the row added), until the
    // transaction is rolled back; a refused step is undone to its savepoint.
    bool added = true;
    for (const Try& t : tries) {
        const std::string step = t.step;
        if (step == "change" && !added) {
            steps.notTried(t.step);
            continue;
        }
        session.run("SAVEPOINT velotip_check");
        ServerSession::Result r;
        // Statements stop at the first one refused, and r keeps that refusal for the report.
        for (const char* statement : t.statements) {
            r = session.run(statement);
            if (!r.ok)
                break;
        }
        if (r.ok) {
            steps.ok(t.step, step == "read" ? "" : "rolled back");
            // Releasing the savepoint keeps the step's rows for the steps after it.
            session.run("RELEASE SAVEPOINT velotip_check");
            continue;
        }
        added = added && step != "add";
        // 42501 is PostgreSQL's insufficient_privilege. A refused delete is only a note, and a
        // refused right in any other step is a failure with a GRANT to run.
        if (step == "delete" && r.state == "42501") {
            // Revoking it is how a room keeps its records from "Cancella Record".
            steps.note(t.step,
                       "refused (" + r.message +
                           "): \"Cancella Record\" cannot delete the room's records; to allow "
                           "it: GRANT DELETE ON velotip.levels TO " +
                           user);
        } else if (r.state == "42501") {
            steps.failed(t.step, r.message, RightAdvice(t.right, tables, user));
        } else {
            steps.failed(t.step, Why(r), "see the server's words");
        }
        // After an error PostgreSQL rejects every statement in the transaction until it rolls back
        // to a savepoint. This line undoes the refused step and lets the next one run.
        session.run("ROLLBACK TO SAVEPOINT velotip_check");
    }
    // Rolling back the whole transaction leaves the server's tables as they were before the check.
    session.run("ROLLBACK");
    return steps.end();
}

// Runs a Check request for Easy through ServeRequest. A failure is reported as its name, subject
// and cause joined by spaces.
int CheckLocal(const StorePlace& place, Steps& steps) {
    WriterRequest check;
    check.op = WriterOp::Check;
    check.levels = {"Easy"};
    const WriterReply r = ServeRequest(place, check);
    if (r.failure == WriterFailure::None) {
        steps.ok("store", place.file + " can be read and written by velotip-records");
        return steps.end();
    }
    std::string what = std::string(WriterFailureName(r.failure));
    if (!r.subject.empty())
        what += " " + r.subject;
    if (!r.cause.empty())
        what += " " + r.cause;
    // Missing, Unsafe and Denied are answered by running --init. Any other failure points at the
    // file itself.
    const bool init = r.failure == WriterFailure::Missing || r.failure == WriterFailure::Unsafe ||
                      r.failure == WriterFailure::Denied;
    steps.failed("store", place.file + ": " + what,
                 init ? "run /usr/libexec/velotip/velotip-records --init as root"
                      : "see the file, or move it aside and run velotip-records --init");
    return steps.end();
}

} // namespace

// The configuration is read first, and when it cannot be read the check stops there. A local store
// goes to CheckLocal, and a PostgreSQL store goes to CheckServer. The return value is 0 or 1, from
// Steps::end.
int CheckRecords(const StorePlace& place, const ServerPlace& server, const std::string& configFile,
                 std::FILE* out) {
    Steps steps(out);
    RecordsConfig config;
    std::string subject, cause;
    if (!ReadRecordsConfig(configFile, config, subject, cause)) {
        steps.failed("configuration", configFile + ": " + subject + " " + cause,
                     "lines \"store = local\", or \"store = postgresql\" with one \"connection = "
                     "...\" line (see the comments of the shipped file)");
        return steps.end();
    }
    if (!config.server) {
        steps.ok("configuration", configFile +
                                      ": store = local, the records of this machine "
                                      "alone, in " +
                                      place.file);
        return CheckLocal(place, steps);
    }
    steps.ok("configuration", configFile + ": store = postgresql, one store for the room");
    // Only the connection line comes from the configuration file, and the other fields of server
    // come from the caller.
    ServerPlace configured = server;
    configured.connection = config.connection;
    return CheckServer(configured, steps);
}
