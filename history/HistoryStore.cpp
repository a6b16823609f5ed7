// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "HistoryStore.h"
#include "HistorySqlite.h"
#include "SqliteStatement.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>
#include <sys/stat.h>

namespace {

// Marks the file as this program's history, so that another program's database in its place
// is told apart from an empty file.
constexpr int kApplicationId = 0x56545048; // "VTPH"
constexpr int kSchemaVersion = 1;
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS tests ("
                                "  id INTEGER PRIMARY KEY,"
                                "  at_ms INTEGER NOT NULL,"
                                "  level TEXT NOT NULL,"
                                "  taken_ms INTEGER NOT NULL,"
                                "  chars INTEGER NOT NULL,"
                                "  speed INTEGER NOT NULL,"
                                "  error_rate REAL NOT NULL);"
                                "CREATE TABLE IF NOT EXISTS keys ("
                                "  test INTEGER NOT NULL REFERENCES tests(id) ON DELETE CASCADE,"
                                "  ch INTEGER NOT NULL,"
                                "  expected INTEGER NOT NULL,"
                                "  wrong INTEGER NOT NULL,"
                                "  timed INTEGER NOT NULL,"
                                "  total_ms INTEGER NOT NULL,"
                                "  PRIMARY KEY (test, ch)) WITHOUT ROWID;"
                                "PRAGMA application_id = 1448366152;"
                                "PRAGMA user_version = 1;";
// The schema text repeats kApplicationId in decimal; this assertion keeps the two numbers from
// drifting apart.
static_assert(kApplicationId == 1448366152);

// This is the prefix of every failure met while writing; Clear swaps it for its own.
const QString kNotKept = QStringLiteral("Il test non è stato aggiunto allo storico: %1");

QString Reason(int rc, const QString& path) {
    // Extended result codes are on, so the low byte gives the primary code. SQLITE_IOERR_WRITE
    // lands in the SQLITE_IOERR case and is then told apart by its full value.
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("il disco è pieno.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return QStringLiteral("non hai il permesso di scrivere il file %1.").arg(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("il file %1 è occupato da un'altra copia di Velotip.").arg(path);
    case SQLITE_IOERR:
        // SQLite reports a full disk met while writing its journal as an I/O error.
        if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_TRUNCATE)
            return QStringLiteral("il disco è pieno o non risponde.");
        return QStringLiteral("errore di lettura o scrittura nel file %1.").arg(path);
    default:
        return QStringLiteral("errore %1 nel file %2.").arg(rc).arg(path);
    }
}

// Db owns one connection and its destructor closes it, so every early return below leaves nothing
// open.
class Db {
public:
    ~Db() {
        if (db)
            Sqlite().close_v2(db);
    }
    // sqlite3_exec runs each statement in sql in turn and returns the code of the first one that
    // fails.
    int exec(const char* sql) { return Sqlite().exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3* db = nullptr;
};

using sqlite::Statement;

// Only primary codes are compared, so the extended variants of these two also count as damage.
bool Damaged(int rc) {
    return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
}

// A free name beside the file for a damaged copy: the file's name, ".danneggiato" and the
// time, numbered when that too is taken.
QString AsideName(const QString& path) {
    // The first choice is the path plus ".danneggiato-" and the stamp. When that name exists, -2,
    // -3 and so on are added after the stamp until a name is free.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".danneggiato-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".danneggiato-%1-%2").arg(stamp).arg(n);
    return aside;
}

enum class Check { Ours, Empty, Foreign, Damaged, Failed };

// What the open file holds. rc is set when the check itself failed.
Check Inspect(Db& d, int& rc) {
    // Both queries must return a row; any other result is either damage or another failure, which
    // the caller reports through rc.
    int appId = 0, tables = 0;
    {
        Statement s(d.db, "PRAGMA application_id");
        rc = s.step();
        if (rc != SQLITE_ROW)
            return Damaged(rc) ? Check::Damaged : Check::Failed;
        appId = int(s.integer(0));
    }
    {
        // sqlite_master lists every table, index, view and trigger, so a count of zero means the
        // file has no schema at all.
        Statement s(d.db, "SELECT count(*) FROM sqlite_master");
        rc = s.step();
        if (rc != SQLITE_ROW)
            return Damaged(rc) ? Check::Damaged : Check::Failed;
        tables = int(s.integer(0));
    }
    rc = SQLITE_OK;
    if (appId == kApplicationId)
        return Check::Ours;
    // A file that open_v2 has just created has id 0 and no entries, so it is Empty. A file with
    // entries but without our id is Foreign and is never written.
    return tables == 0 && appId == 0 ? Check::Empty : Check::Foreign;
}

// Opens the history. write: the file and its folder are made when missing, and a damaged file
// is put aside for a new one; otherwise a missing file is an empty history (d.db stays null).
HistoryResult Open(const QString& path, bool write, Db& d) {
    HistoryResult r;
    // The prefix is chosen once, so every failure below reads either as a lost test or as an
    // unreadable history.
    const QString& why = write ? kNotKept : QStringLiteral("Lo storico non può essere letto: %1");
    auto fail = [&](const QString& reason) {
        r.ok = false;
        r.problem = why.arg(reason);
        return r;
    };
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("al posto del file %1 c'è una cartella.").arg(path));
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("%1 non è un file ordinario.").arg(path));
    // Reading a missing file gives an empty history: ok with d.db null, and without SQLite being
    // loaded.
    if (!info.exists() && !write) {
        r.ok = true;
        return r;
    }
    if (!LoadSqlite())
        return fail(
            QStringLiteral("la libreria SQLite non si carica (%1).").arg(SqliteLoadError()));
    if (!info.exists()) {
        const QString folder = info.absolutePath();
        const QFileInfo folderInfo(folder);
        if (folderInfo.exists() && !folderInfo.isDir())
            return fail(QStringLiteral("%1 non è una cartella.").arg(folder));
        // mkpath also makes any missing parents, and it succeeds when the folder already exists.
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("non è stato possibile creare la cartella %1.").arg(folder));
    }
    // There are at most two opens. The second comes only after a damaged file was moved aside; if
    // that fails again, the loop ends at the failure after it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QByteArray name = QFile::encodeName(path);
        // The file is only the user's: no group or others may read their history.
        const mode_t old = ::umask(077);
        int rc = Sqlite().open_v2(
            name.constData(), &d.db,
            write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY, nullptr);
        ::umask(old);
        if (rc != SQLITE_OK)
            return fail(Reason(rc, path));
        // Full codes let Reason and Damaged tell cases apart. busy_timeout then keeps retrying a
        // locked file for up to 3000 ms before SQLITE_BUSY is returned.
        Sqlite().extended_result_codes(d.db, 1);
        Sqlite().busy_timeout(d.db, 3000);
        Check check = Inspect(d, rc);
        if (check == Check::Ours && write) {
            // A file whose pages are broken reads its header well: look through it before
            // adding to it.
            Statement s(d.db, "PRAGMA quick_check");
            // On a sound file quick_check returns the single row "ok". A damage code, or a first
            // row other than "ok", sends the file aside.
            const int qrc = s.step();
            if (Damaged(qrc) || (qrc == SQLITE_ROW && s.text(0) != QLatin1String("ok")))
                check = Check::Damaged;
        }
        switch (check) {
        case Check::Ours:
            d.exec("PRAGMA foreign_keys = ON");
            r.ok = true;
            return r;
        case Check::Empty:
            if (!write) {
                r.ok = true;
                // An empty file read here behaves like a missing one: ok with d.db null, so
                // callers return an empty result.
                Sqlite().close_v2(d.db);
                d.db = nullptr;
                return r;
            }
            // This writes the schema and stamps the file, so later opens find it Ours.
            if (int src = d.exec(kSchema); src != SQLITE_OK)
                return fail(Reason(src, path));
            d.exec("PRAGMA foreign_keys = ON");
            r.ok = true;
            return r;
        case Check::Foreign:
            return fail(QStringLiteral("il file %1 appartiene a un altro programma e non è stato "
                                       "toccato.")
                            .arg(path));
        case Check::Failed:
            return fail(Reason(rc, path));
        case Check::Damaged: {
            // The connection is closed before the rename, so the file being moved is no longer
            // held open here.
            Sqlite().close_v2(d.db);
            d.db = nullptr;
            if (!write)
                return fail(QStringLiteral("il file %1 è danneggiato.").arg(path));
            const QString aside = AsideName(path);
            // SQLite's journal of a damaged file belongs with it.
            if (!QFile::rename(path, aside))
                return fail(QStringLiteral("il file %1 è danneggiato e non è stato possibile "
                                           "metterlo da parte.")
                                .arg(path));
            // Any side file is renamed with the same suffix beside the copy, so it stays paired
            // with that copy and does not meet the new file.
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                if (QFileInfo::exists(path + QLatin1String(suffix)))
                    QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
            // note survives the continue and comes back with the successful second open.
            r.note = QStringLiteral("Il file dello storico %1 era danneggiato: è stato messo da "
                                    "parte come %2 e ne è stato iniziato uno nuovo.")
                         .arg(path, aside);
            // The next pass opens path afresh. The path is now free, so the file is created and
            // takes the Empty branch.
            continue;
        }
        }
    }
    return fail(QStringLiteral("il file %1 è danneggiato.").arg(path));
}

} // namespace

QString HistoryStore::DefaultPath() {
    // With XDG_DATA_HOME unset or relative, the path is ~/.local/share/velotip/history.sqlite3.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // Relative values are to be ignored, as the XDG base directories say.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/velotip/history.sqlite3");
}

HistoryStore::HistoryStore(QString path) : FPath(std::move(path)) {}

HistoryResult HistoryStore::Append(const HistoryTest& test, const CharTable& keys) {
    Db d;
    HistoryResult r = Open(FPath, true, d);
    if (!r.ok)
        return r;
    // ROLLBACK undoes any rows already inserted; if no transaction is open, its own error is
    // ignored.
    const auto fail = [&](int rc) {
        d.exec("ROLLBACK");
        r.ok = false;
        r.problem = kNotKept.arg(Reason(rc, FPath));
        return r;
    };
    // IMMEDIATE takes the write lock at the start, so a busy file fails here, after busy_timeout
    // and before any row is written.
    if (int rc = d.exec("BEGIN IMMEDIATE"); rc != SQLITE_OK)
        return fail(rc);
    int64_t id = 0;
    {
        Statement s(d.db, "INSERT INTO tests (at_ms, level, taken_ms, chars, speed, error_rate)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        s.bind(1, int64_t(test.when.toMSecsSinceEpoch()))
            .bind(2, test.level)
            .bind(3, test.takenMs)
            .bind(4, test.chars)
            .bind(5, test.speed)
            .bind(6, test.errorRate);
        if (int rc = s.step(); rc != SQLITE_DONE)
            return fail(rc);
        // The new test's id ties each key row below to it.
        id = Sqlite().last_insert_rowid(d.db);
    }
    {
        Statement s(d.db, "INSERT INTO keys (test, ch, expected, wrong, timed, total_ms)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            // A character is stored as its UTF-16 code unit; ReadKeyRows turns it back through
            // char16_t.
            s.bind(1, id)
                .bind(2, int64_t(it.key().unicode()))
                .bind(3, it->expected)
                .bind(4, it->wrong)
                .bind(5, it->timed)
                .bind(6, it->totalMs);
            if (int rc = s.step(); rc != SQLITE_DONE)
                return fail(rc);
            // reset lets the same prepared statement run again for the next character; all six
            // parameters are bound anew each time.
            s.reset();
        }
    }
    // Only COMMIT makes the test and its key rows visible, and then together.
    if (int rc = d.exec("COMMIT"); rc != SQLITE_OK)
        return fail(rc);
    r.ok = true;
    return r;
}

HistoryResult HistoryStore::ReadTests(std::vector<HistoryTest>& tests) {
    tests.clear();
    Db d;
    HistoryResult r = Open(FPath, false, d);
    // A missing or empty file gives ok with d.db null, and tests stays empty.
    if (!r.ok || !d.db)
        return r;
    // Oldest first, as HistorySummary and HistoryCsv take them; tests in the same millisecond keep
    // their insertion order through id.
    Statement s(d.db, "SELECT id, at_ms, level, taken_ms, chars, speed, error_rate FROM tests"
                      " ORDER BY at_ms, id");
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        HistoryTest t;
        t.id = s.integer(0);
        t.when = QDateTime::fromMSecsSinceEpoch(s.integer(1));
        t.level = s.text(2);
        t.takenMs = s.integer(3);
        t.chars = s.integer(4);
        t.speed = s.integer(5);
        t.errorRate = s.real(6);
        tests.push_back(std::move(t));
    }
    // A failure part way through leaves the rows already read in tests.
    if (rc != SQLITE_DONE) {
        r.ok = false;
        r.problem = QStringLiteral("Lo storico non può essere letto: %1").arg(Reason(rc, FPath));
    }
    return r;
}

namespace {

HistoryResult ReadKeyRows(const QString& path, const char* sql, int64_t test, CharTable& out) {
    out.clear();
    Db d;
    HistoryResult r = Open(path, false, d);
    if (!r.ok || !d.db)
        return r;
    Statement s(d.db, sql);
    // A test of 0 means the query has no parameter, as in ReadKeyTotals.
    if (test)
        s.bind(1, test);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        CharFigures f;
        f.expected = s.integer(1);
        f.wrong = s.integer(2);
        f.timed = s.integer(3);
        f.totalMs = s.integer(4);
        // Characters are unique within each query, through GROUP BY ch for totals and the (test,
        // ch) primary key for one test.
        out.insert(QChar(char16_t(s.integer(0))), f);
    }
    if (rc != SQLITE_DONE) {
        r.ok = false;
        r.problem = QStringLiteral("Lo storico non può essere letto: %1").arg(Reason(rc, path));
    }
    return r;
}

} // namespace

HistoryResult HistoryStore::ReadKeyTotals(CharTable& totals) {
    return ReadKeyRows(FPath,
                       "SELECT ch, sum(expected), sum(wrong), sum(timed), sum(total_ms) FROM keys"
                       " GROUP BY ch",
                       0, totals);
}

HistoryResult HistoryStore::ReadKeys(int64_t test, CharTable& keys) {
    return ReadKeyRows(
        FPath, "SELECT ch, expected, wrong, timed, total_ms FROM keys WHERE test = ?1", test, keys);
}

HistoryResult HistoryStore::Clear() {
    Db d;
    HistoryResult r;
    // A missing file counts as already clear, and no file is created for it.
    if (!QFileInfo::exists(FPath)) {
        r.ok = true;
        return r;
    }
    // Opening to write can still move a damaged file aside and start a new one; the note about it
    // is passed on in r.
    r = Open(FPath, true, d);
    if (!r.ok) {
        // Open's write messages carry the add-to-history prefix; here it is swapped for Clear's
        // own.
        r.problem.replace(QStringLiteral("Il test non è stato aggiunto allo storico"),
                          QStringLiteral("Lo storico non è stato cancellato"));
        return r;
    }
    // Deleting the rows, not the file: a file the user made unwritable stays as it is.
    int rc = d.exec("BEGIN IMMEDIATE; DELETE FROM keys; DELETE FROM tests; COMMIT;");
    // exec stops at the first failing statement, so this ROLLBACK also covers a failure between
    // the two DELETEs.
    if (rc != SQLITE_OK) {
        d.exec("ROLLBACK");
        r.ok = false;
        r.problem = QStringLiteral("Lo storico non è stato cancellato: %1").arg(Reason(rc, FPath));
        return r;
    }
    // VACUUM rebuilds the file so the deleted rows no longer take space in it; its result does not
    // change the outcome.
    d.exec("VACUUM");
    r.ok = true;
    return r;
}
