// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Hive.h"
#include "HistorySqlite.h"
#include "SqliteStatement.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sys/stat.h>

using namespace reg;

namespace {

// Names are matched on a folded copy; the stored name keeps its spelling.
QString fold(const QString& name) {
    return name.toLower();
}

using sqlite::Statement;

void step(const char* name) {
    Seam<WriteSteps>::get().Reached(name);
}

// A write transaction that takes the write lock at once: a deferred one could be refused
// without waiting when another writer holds the lock, and the busy wait would not help. Inside
// a transaction begun by the caller (Hive::Begin) it joins that one and leaves the end to it.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db)
        : db_(db), joined_(!Sqlite().get_autocommit(db)),
          rc_(joined_ ? SQLITE_OK
                      : Sqlite().exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) {}
    ~WriteTransaction() {
        if (!joined_ && rc_ == SQLITE_OK && !Sqlite().get_autocommit(db_))
            Sqlite().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    LONG began() const { return RegistryCodeOf(rc_); }
    LONG commit() {
        if (joined_)
            return ERROR_SUCCESS;
        return RegistryCodeOf(Sqlite().exec(db_, "COMMIT", nullptr, nullptr, nullptr));
    }

private:
    sqlite3* db_;
    bool joined_;
    int rc_;
};

// SQLite's busy handler: tries again every millisecond until kStoreBusyWaitMs have passed
// since the first refusal. Short steps give a waiting copy its turn in the brief gaps between
// another copy's writes.
int waitWhileBusy(void* since, int calls) {
    StoreWait& wait = Seam<StoreWait>::get();
    auto& start = *static_cast<int64_t*>(since);
    if (calls == 0)
        start = wait.Now();
    if (wait.Now() - start >= kStoreBusyWaitMs)
        return 0;
    wait.Sleep(1);
    return 1;
}

class RealStoreWait : public StoreWait {
public:
    int64_t Now() override { return clock_.elapsed(); }
    void Sleep(int ms) override { QThread::msleep(ulong(ms)); }

private:
    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

// Group members share a store kept in a folder that the group may write (an administrator's
// setgid 2775 folder): the new file gets group write whatever the creator's umask, and never
// world write. SQLite gives its journals the file's mode.
void shareWithGroup(const QString& file, const QString& folder) {
    struct stat dir {
    }, st{};
    const QByteArray path = QFile::encodeName(file);
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0 || !(dir.st_mode & S_IWGRP) ||
        ::stat(path.constData(), &st) != 0)
        return;
    const mode_t mode = ((st.st_mode & 0777) | S_IRGRP | S_IWGRP) & ~mode_t(S_IWOTH);
    if (mode != (st.st_mode & 0777))
        ::chmod(path.constData(), mode);
}

QStringList components(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

} // namespace

template <> std::unique_ptr<StoreWait> Seam<StoreWait>::makeDefault() {
    return std::make_unique<RealStoreWait>();
}

class UnwatchedSteps : public WriteSteps {
public:
    void Reached(const char*) override {}
};

template <> std::unique_ptr<WriteSteps> Seam<WriteSteps>::makeDefault() {
    return std::make_unique<UnwatchedSteps>();
}

Hive::~Hive() {
    Sqlite().close_v2(db_);
}

Hive::LONG Hive::CheckAccess(const QString& file, Mode mode) {
    if (file.isEmpty())
        return ERROR_FILE_NOT_FOUND;
    // Full access: SQLite writes its journal beside the file, so the folder must take new
    // files too. The checks ask the system for this process's rights (access(2)), which also
    // refuses writing on a read-only mount.
    const QFileInfo info(file);
    if (info.exists()) {
        const QFileInfo folder(info.absolutePath());
        return !info.isDir() && info.isWritable() && folder.isDir() && folder.isWritable()
                   ? ERROR_SUCCESS
                   : ERROR_ACCESS_DENIED;
    }
    if (mode != Mode::CreateIfMissing)
        return ERROR_FILE_NOT_FOUND;
    QDir folder(info.absolutePath());
    while (!folder.exists() && !folder.isRoot())
        folder.setPath(QFileInfo(folder.absolutePath()).absolutePath());
    const QFileInfo nearest(folder.absolutePath());
    return nearest.isDir() && nearest.isWritable() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

Hive::LONG Hive::Open(const QString& file, Mode mode, std::unique_ptr<Hive>& out) {
    out.reset();
    if (LONG rc = CheckAccess(file, mode))
        return rc;
    if (!LoadSqlite())
        return ERROR_MOD_NOT_FOUND;
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const bool existed = info.exists();
    if (mode == Mode::CreateIfMissing && !QFileInfo::exists(folder) && !QDir().mkpath(folder))
        return ERROR_ACCESS_DENIED;
    if (!QFileInfo(folder).isDir())
        return ERROR_ACCESS_DENIED;

    // Opened for writing even only to read: a reader then rolls back what a writer that was
    // killed left half done, instead of failing on it.
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == Mode::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = Sqlite().open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
    std::unique_ptr<Hive> hive(new Hive(db)); // closes db on every way out
    if (rc != SQLITE_OK)
        return QFileInfo::exists(file) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    if (!existed)
        shareWithGroup(file, folder);
    // SQLite quietly falls back to reading when the system refuses writing.
    if (Sqlite().db_readonly(db, "main") != 0)
        return ERROR_ACCESS_DENIED;
    Sqlite().extended_result_codes(db, 1);
    Sqlite().busy_handler(db, waitWhileBusy, &hive->busySince_);
    if (int frc = Sqlite().exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr))
        return RegistryCodeOf(frc);

    // Version and tables in one read, so a busy store is waited for once.
    int64_t version = 0, tables = 0;
    {
        Statement st(db, "SELECT (SELECT user_version FROM pragma_user_version),"
                         " (SELECT count(*) FROM sqlite_master)");
        if (int vrc = st.step(); vrc != SQLITE_ROW)
            return RegistryCodeOf(vrc);
        version = st.integer(0);
        tables = st.integer(1);
    }
    if (version > kHiveSchemaVersion || (version < kHiveSchemaVersion && tables > 0))
        return ERROR_NOT_REGISTRY_FILE; // some other program's database
    if (version < kHiveSchemaVersion) {
        // A file being created by another copy right now, or an empty file: no hive yet.
        if (mode != Mode::CreateIfMissing)
            return ERROR_FILE_NOT_FOUND;
        if (LONG src = hive->createSchema())
            return src;
    }
    out = std::move(hive);
    return ERROR_SUCCESS;
}

bool Hive::InTransaction() const {
    return !Sqlite().get_autocommit(db_);
}

Hive::LONG Hive::Begin(bool write) {
    if (InTransaction())
        return ERROR_INVALID_HANDLE;
    if (int rc = Sqlite().exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr))
        return RegistryCodeOf(rc);
    // A deferred transaction locks at its first read: take that lock here. Reading the keys
    // also finds a damaged store before anything is asked of it.
    Statement st(db_, "SELECT count(*) FROM keys");
    if (int rc = st.step(); rc != SQLITE_ROW) {
        Rollback();
        return RegistryCodeOf(rc);
    }
    if (write)
        step("locked");
    return ERROR_SUCCESS;
}

Hive::LONG Hive::Commit() {
    if (!InTransaction())
        return ERROR_INVALID_HANDLE;
    step("committing");
    if (int rc = Sqlite().exec(db_, "COMMIT", nullptr, nullptr, nullptr)) {
        Rollback();
        return RegistryCodeOf(rc);
    }
    step("committed");
    return ERROR_SUCCESS;
}

void Hive::Rollback() {
    if (InTransaction())
        Sqlite().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Hive::LONG Hive::createSchema() {
    WriteTransaction tx(db_);
    if (LONG rc = tx.began())
        return rc;
    if (int rc = Sqlite().exec(db_, kHiveSchema, nullptr, nullptr, nullptr))
        return RegistryCodeOf(rc);
    return tx.commit();
}

Hive::LONG Hive::keyExists(Key key) {
    if (key <= 0)
        return ERROR_INVALID_HANDLE;
    Statement st(db_, "SELECT 1 FROM keys WHERE id = ?1");
    st.bind(1, key);
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    // Every hive has its root key: a hive without one is damaged.
    if (rc == SQLITE_DONE)
        return key == Root() ? ERROR_BADDB : ERROR_KEY_DELETED;
    return RegistryCodeOf(rc);
}

// The subkey `part` of `parent`, through a prepared "SELECT id ... parent = ?1, lname = ?2".
static Hive::LONG findChild(Statement& find, Hive::Key parent, const QString& part,
                            Hive::Key& out) {
    find.reset();
    find.bind(1, parent).bind(2, fold(part));
    const int rc = find.step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return RegistryCodeOf(rc);
    out = find.integer(0);
    find.reset();
    return ERROR_SUCCESS;
}

Hive::LONG Hive::resolve(Key base, const QString& path, Key& out) {
    if (LONG rc = keyExists(base))
        return rc;
    Statement find(db_, kHiveFindChild);
    Key key = base;
    for (const QString& part : components(path))
        if (LONG rc = findChild(find, key, part, key))
            return rc;
    out = key;
    return ERROR_SUCCESS;
}

Hive::LONG Hive::OpenKey(Key base, const QString& path, Key& out) {
    Key key = 0;
    if (LONG rc = resolve(base, path, key))
        return rc;
    out = key;
    return ERROR_SUCCESS;
}

Hive::LONG Hive::CreateKey(Key base, const QString& path, Key& out) {
    WriteTransaction tx(db_);
    if (LONG rc = tx.began())
        return rc;
    if (LONG rc = keyExists(base))
        return rc;
    Statement insert(db_, "INSERT INTO keys (parent, name, lname) VALUES (?1, ?2, ?3)"
                          " ON CONFLICT (parent, lname) DO NOTHING");
    Statement find(db_, kHiveFindChild);
    Key key = base;
    for (const QString& part : components(path)) {
        insert.reset();
        insert.bind(1, key).bind(2, part).bind(3, fold(part));
        if (int rc = insert.step(); rc != SQLITE_DONE)
            return RegistryCodeOf(rc);
        // Just inserted or already there: missing now means the store is broken.
        if (LONG rc = findChild(find, key, part, key))
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_REGISTRY_IO_FAILED : rc;
    }
    if (LONG rc = tx.commit())
        return rc;
    out = key;
    return ERROR_SUCCESS;
}

Hive::LONG Hive::DeleteKey(Key base, const QString& path) {
    if (components(path).isEmpty())
        return ERROR_ACCESS_DENIED; // neither the root nor the caller's own key
    WriteTransaction tx(db_);
    if (LONG rc = tx.began())
        return rc;
    Key key = 0;
    if (LONG rc = resolve(base, path, key))
        return rc;
    // Its values go with it (ON DELETE CASCADE); a key with subkeys stays.
    Statement del(db_, "DELETE FROM keys WHERE id = ?1"
                       " AND NOT EXISTS (SELECT 1 FROM keys WHERE parent = ?1)");
    del.bind(1, key);
    if (int rc = del.step(); rc != SQLITE_DONE)
        return RegistryCodeOf(rc);
    if (Sqlite().changes(db_) == 0)
        return ERROR_ACCESS_DENIED;
    return tx.commit();
}

Hive::LONG Hive::QueryInfoKey(Key key, uint32_t& subKeys, uint32_t& maxSubKeyLen) {
    if (LONG rc = keyExists(key))
        return rc;
    Statement st(db_, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys"
                      " WHERE parent = ?1");
    st.bind(1, key);
    if (int rc = st.step(); rc != SQLITE_ROW)
        return RegistryCodeOf(rc);
    subKeys = uint32_t(st.integer(0));
    maxSubKeyLen = uint32_t(st.integer(1));
    return ERROR_SUCCESS;
}

Hive::LONG Hive::EnumKey(Key key, uint32_t index, uint32_t bufferChars, QString& name) {
    if (LONG rc = keyExists(key))
        return rc;
    Statement st(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY lname LIMIT 1 OFFSET ?2");
    st.bind(1, key).bind(2, int64_t(index));
    const int rc = st.step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return RegistryCodeOf(rc);
    const QString found = st.text(0);
    if (uint32_t(found.size()) + 1 > bufferChars)
        return ERROR_MORE_DATA;
    name = found;
    return ERROR_SUCCESS;
}

Hive::LONG Hive::QueryValue(Key key, const QString& name, uint32_t& type, QByteArray& data) {
    Statement st(db_, "SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2");
    st.bind(1, key).bind(2, fold(name));
    const int rc = st.step();
    if (rc == SQLITE_ROW) {
        type = uint32_t(st.integer(0));
        data = st.blob(1);
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE)
        return RegistryCodeOf(rc);
    if (LONG krc = keyExists(key))
        return krc;
    return ERROR_FILE_NOT_FOUND;
}

Hive::LONG Hive::SetValue(Key key, const QString& name, uint32_t type, const QByteArray& data) {
    if (key <= 0)
        return ERROR_INVALID_HANDLE;
    WriteTransaction tx(db_);
    if (LONG rc = tx.began())
        return rc;
    // A key deleted meanwhile fails the foreign key: ERROR_KEY_DELETED.
    Statement st(db_, kHiveSetValue);
    st.bind(1, key).bind(2, name).bind(3, fold(name)).bind(4, int64_t(type)).bindBlob(5, data);
    if (int rc = st.step(); rc != SQLITE_DONE)
        return RegistryCodeOf(rc);
    step("value written");
    return tx.commit();
}
