// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "ServerStore.h"
#include "PqLibrary.h"
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The tables hold no longer value (a check of the schema's).
constexpr size_t kMaxServerValueBytes = 65536;

// Builds a server failure reply; npos from find makes substr keep the whole text, so
// "refused\nDETAIL: x" gives "refused" and a one-line detail stays as it is.
WriterReply ServerFailure(const std::string& cause, const std::string& server,
                          const std::string& detail) {
    WriterReply reply;
    reply.failure = WriterFailure::Server;
    reply.cause = cause;
    reply.server = server;
    // The first line of libpq's message, without its trailing newline.
    reply.detail = detail.substr(0, detail.find('\n'));
    return reply;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A verbose server message's first line, "...failed: FATAL:  3D000: database ...", without its
// SQLSTATE, which goes to state; a message of libpq's own has none. The severity before it may
// be in the server's language.
std::string WithoutState(std::string message, std::string& state) {
    message = message.substr(0, message.find('\n'));
    // Tries each ":  " (two spaces) in turn; only a place followed by five upper-case letters or
    // digits and then ": " is taken. For "failed: FATAL:  3D000: database x" the single space
    // after "failed:" is passed over, state becomes "3D000" and the text becomes "failed: FATAL:
    // database x". With no such place, state is left untouched and the first line comes back
    // whole.
    for (size_t at = message.find(":  "); at != std::string::npos;
         at = message.find(":  ", at + 1)) {
        const size_t code = at + 3;
        if (message.size() < code + 7 || message.compare(code + 5, 2, ": ") != 0)
            continue;
        bool valid = true;
        for (size_t i = code; i < code + 5; ++i)
            valid = valid && (std::isupper((unsigned char)message[i]) ||
                              std::isdigit((unsigned char)message[i]));
        if (!valid)
            continue;
        state = message.substr(code, 5);
        return message.erase(code, 7);
    }
    return message;
}

// True when libpq can parse the string. Its error text is freed unread, and the parsed options are
// freed at once.
bool Parses(const PqApi& pq, const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = pq.conninfoParse(connection.c_str(), &error);
    if (error)
        pq.freemem(error);
    if (options)
        pq.conninfoFree(options);
    return options != nullptr;
}

// The host (or service) the connection string names, for the user's messages.
std::string ServerName(const PqApi& pq, const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = pq.conninfoParse(connection.c_str(), &error);
    if (error)
        pq.freemem(error);
    if (!options)
        return {};
    std::string host, service;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (std::string(o->keyword) == "host")
            host = o->val;
        else if (std::string(o->keyword) == "hostaddr" && host.empty())
            host = o->val;
        else if (std::string(o->keyword) == "service")
            service = o->val;
    }
    pq.conninfoFree(options);
    return !host.empty() ? host : service;
}

// Whole milliseconds until the deadline, never negative. duration_cast truncates, so less than one
// millisecond left counts as 0, which WaitSocket treats as already past.
int Remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Waits until the socket is ready for reading or writing; false past the deadline.
bool WaitSocket(int fd, bool writing, Clock::time_point deadline) {
    // Polls again after EINTR with the time still left. A timeout returns false, while any other
    // poll error returns true, and the libpq call that follows meets the socket's state itself.
    while (true) {
        const int left = Remaining(deadline);
        if (left == 0)
            return false;
        pollfd p{fd, short(writing ? POLLOUT : POLLIN), 0};
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return n != 0;
    }
}

// Each cell is empty for SQL NULL, otherwise libpq's text form of the value.
struct Rows {
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// One statement's outcome: rows, or an error with its SQLSTATE.
struct Outcome {
    // state is a SQLSTATE, or "timeout" or "lost", which Connection sets itself and which
    // OutcomeFailure checks first.
    bool ok = false;
    std::string state, message;
    Rows rows;
};

class Connection {
public:
    // pq and place are kept by reference and must outlive the connection. The server's name is
    // worked out once, for every failure this connection reports.
    Connection(const PqApi& pq, const ServerPlace& place)
        : pq_(pq), place_(place), name_(ServerName(pq, place.connection)) {}
    // conn_ stays null until connectStart succeeds, and finish is called only on a connection that
    // was started.
    ~Connection() {
        if (conn_)
            pq_.finish(conn_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return name_; }

    // Connects within the connection wait; an empty reply on success.
    WriterReply connect() {
        // One deadline covers the whole handshake loop below, however many polls it takes.
        const auto deadline = Clock::now() + std::chrono::milliseconds(place_.connectWaitMs);
        // libpq's complaint about a string it cannot read quotes the string, and so may show
        // part of a password to the user taking the test: none of its words go further.
        if (!Parses(pq_, place_.connection))
            return ServerFailure("connection-string", {}, {});
        conn_ = pq_.connectStart(place_.connection.c_str());
        if (!conn_)
            return ServerFailure("failed", name_, "out of memory");
        // A connection that is bad at once, before any polling, is classified the same way as one
        // that fails later.
        if (pq_.status(conn_) == CONNECTION_BAD)
            return connectFailure();
        // The server's refusal then carries its SQLSTATE, which does not depend on the language
        // of the server's messages.
        pq_.setErrorVerbosity(conn_, PQERRORS_VERBOSE);
        // connectPoll drives the handshake. The socket is awaited in the direction it asks for,
        // writing only for PGRES_POLLING_WRITING and reading otherwise, until OK, FAILED or the
        // deadline.
        while (true) {
            const PostgresPollingStatusType st = pq_.connectPoll(conn_);
            if (st == PGRES_POLLING_OK)
                break;
            if (st == PGRES_POLLING_FAILED)
                return connectFailure();
            if (!WaitSocket(pq_.socket(conn_), st == PGRES_POLLING_WRITING, deadline))
                return ServerFailure("timeout", name_, "connecting");
        }
        // Statement errors get their SQLSTATE from resultErrorField whatever the verbosity, so the
        // default keeps the code out of the message text.
        pq_.setErrorVerbosity(conn_, PQERRORS_DEFAULT);
        // Non-blocking, so flush in run returns 1 instead of blocking while data waits to be sent.
        pq_.setnonblocking(conn_, 1);
        return {};
    }

    // Runs one statement with text parameters (a null one is NULL) before the deadline.
    Outcome run(const char* sql, const std::vector<std::optional<std::string>>& params,
                Clock::time_point deadline) {
        // values points into params, which stay alive for the call. Types are left to the server
        // (nullptr), and parameters and results are in text format.
        Outcome out;
        std::vector<const char*> values;
        for (const auto& p : params)
            values.push_back(p ? p->c_str() : nullptr);
        if (!pq_.sendQueryParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0))
            return lost();
        // flush returns 1 while output is pending (wait until the socket can be written), 0 when
        // all is sent and -1 when the connection fails.
        int flushed;
        while ((flushed = pq_.flush(conn_)) == 1)
            if (!WaitSocket(pq_.socket(conn_), true, deadline))
                return timeout();
        if (flushed < 0)
            return lost();
        // Reads results until getResult gives null. Rows from every result are gathered, and a
        // failing one records its SQLSTATE and message, the last failure winning. A failed outcome
        // may therefore still carry rows.
        bool failed = false;
        while (true) {
            while (pq_.isBusy(conn_)) {
                if (!WaitSocket(pq_.socket(conn_), false, deadline))
                    return timeout();
                if (!pq_.consumeInput(conn_))
                    return lost();
            }
            PGresult* result = pq_.getResult(conn_);
            if (!result)
                break;
            const ExecStatusType status = pq_.resultStatus(result);
            if (status == PGRES_TUPLES_OK) {
                for (int r = 0; r < pq_.ntuples(result); ++r) {
                    std::vector<std::optional<std::string>> row;
                    for (int c = 0; c < pq_.nfields(result); ++c) {
                        if (pq_.getisnull(result, r, c))
                            row.emplace_back();
                        else
                            row.emplace_back(pq_.getvalue(result, r, c));
                    }
                    out.rows.rows.push_back(std::move(row));
                }
            } else if (status != PGRES_COMMAND_OK) {
                failed = true;
                const char* state = pq_.resultErrorField(result, PG_DIAG_SQLSTATE);
                out.state = state ? state : "";
                out.message = pq_.resultErrorMessage(result);
            }
            pq_.clear(result);
        }
        // A connection found broken after the results overrides any error the server sent, so the
        // outcome is "lost".
        if (pq_.status(conn_) == CONNECTION_BAD)
            return lost();
        out.ok = !failed;
        return out;
    }

private:
    // The order matters. SQLSTATEs come first; then certificate words, so an SSL failure after a
    // password was sent stays "certificate". A refusal naming pg_hba.conf after a password was
    // used counts as "auth", and anything unmatched is "unreachable".
    WriterReply connectFailure() {
        std::string state;
        const std::string message = WithoutState(pq_.errorMessage(conn_), state);
        if (state == "3D000")
            return ServerFailure("database", name_, message);
        if (state == "28P01")
            return ServerFailure("auth", name_, message);
        if (state == "28000")
            return ServerFailure("denied", name_, message);
        // libpq's own words (the writer runs in the C locale); the server's words may be in
        // its own language, so a refusal after a password was sent counts as the password's.
        if (Contains(message, "certificate") || Contains(message, "SSL") ||
            Contains(message, "does not match host name"))
            return ServerFailure("certificate", name_, message);
        if (Contains(message, "password") || Contains(message, "authentication") ||
            pq_.connectionUsedPassword(conn_))
            return ServerFailure("auth", name_, message);
        if (Contains(message, "pg_hba.conf"))
            return ServerFailure("denied", name_, message);
        return ServerFailure("unreachable", name_, message);
    }
    // Carries no message; OutcomeFailure reports it as "no answer".
    Outcome timeout() {
        Outcome out;
        out.state = "timeout";
        return out;
    }
    // Keeps libpq's connection error text as the message.
    Outcome lost() {
        Outcome out;
        out.state = "lost";
        out.message = pq_.errorMessage(conn_);
        return out;
    }

    const PqApi& pq_;
    const ServerPlace& place_;
    std::string name_;
    PGconn* conn_ = nullptr;
};

// The states the offer loop tries again, including the "40001" that OfferOnce sets itself when the
// level's row vanishes.
bool Retryable(const Outcome& o) {
    return o.state == "40001" || o.state == "40P01";
}

// Checked in this order: the writer's own markers, then whole codes and class prefixes. For
// example, "57P01" becomes "lost", "53200" becomes "full", and an unmatched state such as "XX000"
// becomes "failed".
WriterReply OutcomeFailure(const Outcome& o, const std::string& server) {
    if (o.state == "timeout")
        return ServerFailure("timeout", server, "no answer");
    if (o.state == "lost" || o.state.starts_with("08") || o.state.starts_with("57P"))
        return ServerFailure("lost", server, o.message);
    if (o.state == "42501")
        return ServerFailure("denied", server, o.message);
    if (o.state == "42P01" || o.state == "3F000")
        return ServerFailure("schema", server, o.message);
    if (Retryable(o))
        return ServerFailure("conflict", server, o.message);
    if (o.state.starts_with("53"))
        return ServerFailure("full", server, o.message);
    return ServerFailure("failed", server, o.message);
}

// A level's values from rows of (name, type, hex data).
bool ValuesFrom(const Rows& rows, size_t nameColumn, LevelValues& out) {
    for (const auto& row : rows.rows) {
        if (row.size() < nameColumn + 3 || !row[nameColumn])
            continue; // a level without values
        const auto type = row[nameColumn + 1], data = row[nameColumn + 2];
        if (!type || !data)
            return false;
        auto bytes = BytesOfHex(*data, kMaxServerValueBytes);
        uint32_t typeNumber = 0;
        const auto [end, ec] =
            std::from_chars(type->data(), type->data() + type->size(), typeNumber);
        if (!bytes || ec != std::errc() || end != type->data() + type->size())
            return false;
        StoredValue v{true, typeNumber, *bytes};
        const std::string& name = *row[nameColumn];
        if (name == kSpeedValue)
            out.speed = v;
        else if (name == kRateValue)
            out.rate = v;
        else if (name == kSpeedHolderValue)
            out.speedHolder = v;
        else if (name == kRateHolderValue)
            out.rateHolder = v;
    }
    return true;
}

// One row per value of the level, a single row with null value columns for a level without values,
// and no row for a level that does not exist.
constexpr const char* kReadLevel =
    "SELECT l.level, v.name, v.type::text, encode(v.data, 'hex') FROM velotip.levels l"
    " LEFT JOIN velotip.level_values v ON v.level = l.level WHERE l.level = $1";

// An absent level still gets an empty LevelValues, so reply.levels[i] answers request.levels[i].
// The first failed statement stops the loop and skips COMMIT. Column 1 is used because column 0 is
// l.level.
WriterReply Read(Connection& c, const WriterRequest& request, Clock::time_point deadline) {
    // One transaction, so a machine storing meanwhile is seen whole or not at all.
    WriterReply reply;
    Outcome o = c.run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, deadline);
    for (size_t i = 0; o.ok && i < request.levels.size(); ++i) {
        o = c.run(kReadLevel, {request.levels[i]}, deadline);
        if (!o.ok)
            break;
        if (o.rows.rows.empty()) {
            reply.levels.emplace_back();
            continue;
        }
        LevelValues values;
        if (!ValuesFrom(o.rows, 1, values))
            return ServerFailure("failed", c.name(), "unreadable values");
        reply.levels.push_back(values);
    }
    if (o.ok)
        o = c.run("COMMIT", {}, deadline);
    return o.ok ? reply : OutcomeFailure(o, c.name());
}

// Expects exactly one row holding "t", PostgreSQL's text for true; false, NULL or any other shape
// is "denied".
WriterReply Check(Connection& c, Clock::time_point deadline) {
    const Outcome o =
        c.run("SELECT has_table_privilege('velotip.levels', 'SELECT, INSERT')"
              " AND has_table_privilege('velotip.level_values', 'SELECT, INSERT, UPDATE')",
              {}, deadline);
    if (!o.ok)
        return OutcomeFailure(o, c.name());
    if (o.rows.rows.size() != 1 || !o.rows.rows[0][0] || *o.rows.rows[0][0] != "t")
        return ServerFailure("denied", c.name(), "no right to store records");
    return {};
}

// One attempt at an offer; a retryable outcome comes back as it is.
Outcome OfferOnce(Connection& c, const WriterRequest& request, const StepHook& step,
                  Clock::time_point deadline, WriterReply& reply) {
    // An offer with no level makes at() throw std::out_of_range.
    const std::string& level = request.levels.at(0);
    // The insert makes sure the level's row exists, so the FOR UPDATE below has a row to lock even
    // for a new level. A concurrent insert of the same level is absorbed by ON CONFLICT DO
    // NOTHING.
    Outcome o = c.run("BEGIN", {}, deadline);
    if (o.ok)
        o = c.run("INSERT INTO velotip.levels (level) VALUES ($1) ON CONFLICT DO NOTHING", {level},
                  deadline);
    // The level's row, held until the commit: another machine's offer waits here, and then
    // compares with what this one stored.
    if (o.ok)
        o = c.run("SELECT level FROM velotip.levels WHERE level = $1 FOR UPDATE", {level},
                  deadline);
    if (o.ok && o.rows.rows.empty()) {
        // Deleted by "Cancella Record" between the two: start again.
        c.run("ROLLBACK", {}, deadline);
        o.ok = false;
        o.state = "40001";
        return o;
    }
    // Failures return with the transaction still open; ServeOnServer sends ROLLBACK before the
    // next attempt.
    if (!o.ok)
        return o;
    step("locked");
    // The leading NULL gives these rows the same layout as kReadLevel's, so ValuesFrom reads them
    // from column 1.
    o = c.run("SELECT NULL, name, type::text, encode(data, 'hex') FROM velotip.level_values"
              " WHERE level = $1",
              {level}, deadline);
    if (!o.ok)
        return o;
    LevelValues now;
    if (!ValuesFrom(o.rows, 1, now)) {
        o.ok = false;
        // "XX000" is not retryable, so unreadable stored values end the offer as "failed" with
        // this message.
        o.state = "XX000";
        o.message = "unreadable values";
        return o;
    }
    // Compares what is stored with the offer. With no planned writes only the COMMIT runs, and the
    // step hook never reports "value written".
    const OfferPlan plan = PlanOffer(now, request.offer);
    for (const PlannedWrite& write : PlannedWrites(plan)) {
        o = c.run("INSERT INTO velotip.level_values (level, name, type, data)"
                  " VALUES ($1, $2, $3, decode($4, 'hex'))"
                  " ON CONFLICT (level, name) DO UPDATE SET type = excluded.type,"
                  " data = excluded.data",
                  {level, std::string(write.name), std::to_string(write.value.type),
                   HexOf(write.value.data)},
                  deadline);
        if (!o.ok)
            return o;
        step("value written");
    }
    step("committing");
    // A serialization failure can still come at COMMIT; it is returned as it is and retried by the
    // caller.
    o = c.run("COMMIT", {}, deadline);
    if (!o.ok)
        return o;
    step("committed");
    // The stored flags are set only after the commit succeeds, so a retried or failed attempt
    // leaves reply untouched.
    reply.speedStored = plan.speedStored;
    reply.rateStored = plan.rateStored;
    return o;
}

// A single statement outside any explicit transaction, run once with no retry.
WriterReply DeleteAll(Connection& c, Clock::time_point deadline) {
    const Outcome o = c.run("DELETE FROM velotip.levels", {}, deadline);
    return o.ok ? WriterReply{} : OutcomeFailure(o, c.name());
}

} // namespace

// The connection wait and the operation wait are separate: the operation's deadline starts only
// after connecting. Read, Check and DeleteAll run once; only an offer is retried.
WriterReply ServeOnServer(const ServerPlace& place, const WriterRequest& request,
                          const StepHook& step) {
    // libpq looks in the home folder for a password file, a service file and the certificates
    // it trusts: the caller's home, when it asks the system. Their files must not choose the
    // server nor vouch for it, so it is given a home that is nobody's.
    ::setenv("HOME", "/nonexistent", 1);
    const PqApi* pq = LoadPq();
    if (!pq)
        return ServerFailure("library", {}, "libpq.so.5 cannot be loaded");
    Connection c(*pq, place);
    if (WriterReply failed = c.connect(); failed.failure != WriterFailure::None)
        return failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(place.operationWaitMs);
    switch (request.op) {
    case WriterOp::Read:
        return Read(c, request, deadline);
    case WriterOp::Check:
        return Check(c, deadline);
    case WriterOp::DeleteAll:
        return DeleteAll(c, deadline);
    case WriterOp::Offer:
        break;
    }
    // Lets OfferOnce call step unconditionally when the caller gave no hook.
    const StepHook noSteps = [](const char*) {};
    Outcome o;
    // Up to kServerAttempts tries, stopping early at a non-retryable outcome or the deadline. When
    // every attempt conflicts, the last outcome gives "conflict".
    for (int attempt = 0; attempt < kServerAttempts; ++attempt) {
        WriterReply reply;
        o = OfferOnce(c, request, step ? step : noSteps, deadline, reply);
        if (o.ok)
            return reply;
        if (!Retryable(o) || Remaining(deadline) == 0)
            break;
        c.run("ROLLBACK", {}, deadline);
    }
    return OutcomeFailure(o, c.name());
}

// place lives here, so the Connection's reference to it stays valid as long as the session. The
// connection is optional because it is only built in open.
struct ServerSession::Impl {
    ServerPlace place;
    std::optional<Connection> connection;
};

ServerSession::ServerSession(const ServerPlace& place) : impl_(std::make_unique<Impl>()) {
    impl_->place = place;
}

ServerSession::~ServerSession() = default;

// HOME is replaced for the same reason as in ServeOnServer. A second open destroys the previous
// connection before emplacing a new one.
WriterReply ServerSession::open() {
    ::setenv("HOME", "/nonexistent", 1);
    const PqApi* pq = LoadPq();
    if (!pq)
        return ServerFailure("library", {}, "libpq.so.5 cannot be loaded");
    impl_->connection.emplace(*pq, impl_->place);
    return impl_->connection->connect();
}

// Without a connection, which happens before open or when libpq could not be loaded, the result is
// "lost" with no message. Each call gets its own operation deadline, and the message keeps only
// its first line.
ServerSession::Result ServerSession::run(const std::string& sql) {
    Result result;
    if (!impl_->connection) {
        result.state = "lost";
        return result;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(impl_->place.operationWaitMs);
    Outcome o = impl_->connection->run(sql.c_str(), {}, deadline);
    result.ok = o.ok;
    result.state = o.state;
    result.message = o.message.substr(0, o.message.find('\n'));
    result.rows = std::move(o.rows.rows);
    return result;
}
