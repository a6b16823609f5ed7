// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "RecordsWriter.h"
#include "StoreFormat.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

WriterReply Failure(WriterFailure failure, std::string subject = {}, std::string cause = {}) {
    WriterReply reply;
    reply.failure = failure;
    reply.subject = std::move(subject);
    reply.cause = std::move(cause);
    return reply;
}

// What a system error means for the user: no descriptor or memory left is not a refusal.
WriterFailure FromErrno(int error) {
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return WriterFailure::NoResources;
    case EACCES:
    case EPERM:
    case EROFS:
        return WriterFailure::Denied;
    case ENOSPC:
    case EDQUOT:
        return WriterFailure::DiskFull;
    default:
        return WriterFailure::Failed;
    }
}

// SQLite's result, with the system's error behind a file that could not be opened.
WriterFailure FromSqlite(int rc, int systemError = 0) {
    if ((rc & 0xff) == SQLITE_NOMEM)
        return WriterFailure::NoResources;
    if (systemError == EMFILE || systemError == ENFILE || systemError == ENOMEM)
        return WriterFailure::NoResources;
    if ((rc & 0xff) == SQLITE_CANTOPEN && systemError != 0)
        return FromErrno(systemError);
    switch (reg::RegistryCodeOf(rc)) {
    case reg::ERROR_SUCCESS:
        return WriterFailure::None;
    case reg::ERROR_BUSY:
        return WriterFailure::Busy;
    case reg::ERROR_DISK_FULL:
        return WriterFailure::DiskFull;
    case reg::ERROR_NOT_REGISTRY_FILE:
        return WriterFailure::NotAStore;
    case reg::ERROR_BADDB:
        return WriterFailure::Damaged;
    case reg::ERROR_ACCESS_DENIED:
        return WriterFailure::Denied;
    default:
        return WriterFailure::Failed;
    }
}

std::string FolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

// Why the folder or the file is not as installed; an empty reply when both are. A missing
// file is Missing. Only the owner may write the folder and read or write the store: no group
// or other user is granted anything.
WriterReply Inspect(const StorePlace& place) {
    struct stat st {};
    const std::string folder = FolderOf(place.file);
    if (place.own) {
        // The user's own copy may lie in any folder the user keeps files in, reached through a
        // link of theirs or shared with others: only the file itself is checked below. A
        // folder that is not there, or is no folder, is a place where this user cannot keep it.
        if (::stat(folder.c_str(), &st) != 0)
            return Failure(FromErrno(errno) == WriterFailure::NoResources
                               ? WriterFailure::NoResources
                               : WriterFailure::Denied);
        if (!S_ISDIR(st.st_mode))
            return Failure(WriterFailure::Denied);
    } else {
        if (::lstat(folder.c_str(), &st) != 0)
            return Failure(errno == ENOENT ? WriterFailure::Missing : FromErrno(errno));
        if (S_ISLNK(st.st_mode))
            return Failure(WriterFailure::Unsafe, "folder", "symlink");
        if (!S_ISDIR(st.st_mode))
            return Failure(WriterFailure::Unsafe, "folder", "not-a-folder");
        if (st.st_uid != place.owner)
            return Failure(WriterFailure::Unsafe, "folder", "owner");
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return Failure(WriterFailure::Unsafe, "folder", "mode");
    }
    for (const std::string& file : {place.file, place.file + "-journal"}) {
        const bool journal = file != place.file;
        const char* subject = journal ? "journal" : "store";
        if (::lstat(file.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                if (!journal)
                    return Failure(WriterFailure::Missing);
                continue;
            }
            return Failure(FromErrno(errno));
        }
        if (S_ISLNK(st.st_mode))
            return Failure(WriterFailure::Unsafe, subject, "symlink");
        if (!S_ISREG(st.st_mode))
            return Failure(WriterFailure::Unsafe, subject, "not-a-file");
        if (journal)
            continue; // SQLite makes it with the store's owner and mode
        if (st.st_uid != place.owner)
            return Failure(WriterFailure::Unsafe, subject, "owner");
        // A copy of the user's own may be readable by others, as their other files are.
        const mode_t allowed = place.own ? 0644 : 0600;
        if ((st.st_mode & 07777 & ~allowed) != 0)
            return Failure(WriterFailure::Unsafe, subject, "mode");
        if (st.st_nlink != 1)
            return Failure(WriterFailure::Unsafe, subject, "links");
    }
    return {};
}

// An exclusive lock on a file of the store's folder, held until the object goes. The wait is
// in the kernel, so that whoever waits is served as soon as the lock is free, not at its next
// look; a periodic timer interrupts it to look at the clock.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { release(); }

    // None, or why the lock was not taken: Busy when waitMs ran out. A lock file root makes
    // (--init, --move-in) is given to the store's owner, whose writers use it next.
    WriterFailure take(const std::string& file, int waitMs, const StorePlace& place) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return errno == ELOOP ? WriterFailure::Unsafe : FromErrno(errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            return FromErrno(errno);
        if (!S_ISREG(st.st_mode))
            return WriterFailure::Unsafe;
        if (st.st_uid != place.owner && ::geteuid() == 0 &&
            ::fchown(fd_, place.owner, place.group) != 0)
            return FromErrno(errno);
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return WriterFailure::None;
        if (errno != EWOULDBLOCK)
            return FromErrno(errno);
        struct sigaction wake {
        }, before{};
        wake.sa_handler = [](int) {};
        sigemptyset(&wake.sa_mask);
        wake.sa_flags = 0; // no restart: flock returns on every tick
        ::sigaction(SIGALRM, &wake, &before);
        // A caller may have started the writer with the signal blocked.
        sigset_t alarm, mask;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::sigprocmask(SIG_UNBLOCK, &alarm, &mask);
        const itimerval tick{{0, 20000}, {0, 20000}}, off{};
        ::setitimer(ITIMER_REAL, &tick, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        WriterFailure result = WriterFailure::Busy;
        while (true) {
            if (::flock(fd_, LOCK_EX) == 0) {
                result = WriterFailure::None;
                break;
            }
            if (errno != EINTR) {
                result = FromErrno(errno);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        ::sigaction(SIGALRM, &before, nullptr);
        return result;
    }
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The caller's turn, then the store's: the lock files beside the store.
std::string CallerLockFile(const StorePlace& place) {
    return place.file + ".uid-" + std::to_string(place.caller) + ".lock";
}
std::string StoreLockFile(const std::string& file) {
    return file + ".lock";
}

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(st_, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindBlob(int i, const std::string& bytes) {
        if (bytes.empty()) // a null pointer would bind NULL, not an empty blob
            sqlite3_bind_zeroblob(st_, i, 0);
        else
            sqlite3_bind_blob(st_, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return st_ ? sqlite3_step(st_) : (rc_ == SQLITE_OK ? SQLITE_ERROR : rc_); }
    void reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
    std::string blob(int col) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, col));
        return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
    }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
};

std::string Fold(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

std::vector<std::string> LevelPath(const std::string& level) {
    std::vector<std::string> path;
    std::string rest = RecordsKeyPath;
    for (size_t slash; (slash = rest.find('\\')) != std::string::npos; rest.erase(0, slash + 1))
        path.push_back(rest.substr(0, slash));
    path.push_back(rest);
    if (!level.empty())
        path.push_back(level);
    return path;
}

// One open store, read and written in transactions of its own.
class Store {
public:
    // Opens the store, never through a symbolic link. Missing: no file; NotAStore: some other
    // database; an empty file is a store without tables yet.
    WriterFailure open(const std::string& file, int busyWaitMs = kStoreBusyWaitMs) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        db_.reset(db);
        if (rc != SQLITE_OK)
            return FromSqlite(rc, db ? sqlite3_system_errno(db) : 0);
        if (sqlite3_db_readonly(db, "main") != 0)
            return WriterFailure::Denied;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyWaitMs);
        return exec("PRAGMA foreign_keys = ON");
    }

    // Takes the lock (the write lock at once for a write) and says whether the tables are
    // there; a file of another program is NotAStore.
    WriterFailure begin(bool write, bool& tables) {
        if (WriterFailure f = exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); f != WriterFailure::None)
            return f;
        Statement st(db(), "SELECT (SELECT user_version FROM pragma_user_version),"
                           " (SELECT count(*) FROM sqlite_master)");
        if (int rc = st.step(); rc != SQLITE_ROW)
            return code(rc);
        const int64_t version = st.integer(0), count = st.integer(1);
        if (version > kHiveSchemaVersion || (version < kHiveSchemaVersion && count > 0))
            return WriterFailure::NotAStore;
        tables = version == kHiveSchemaVersion;
        if (tables) {
            // Reading the keys finds a damaged store before anything is asked of it.
            Statement keys(db(), "SELECT count(*) FROM keys");
            if (int rc = keys.step(); rc != SQLITE_ROW)
                return code(rc);
        }
        return WriterFailure::None;
    }
    WriterFailure commit() { return exec("COMMIT"); }
    WriterFailure exec(const char* sql) {
        return code(sqlite3_exec(db(), sql, nullptr, nullptr, nullptr));
    }

    // The key at the path below the root; 0 when absent, with create the missing keys made.
    WriterFailure key(const std::vector<std::string>& path, bool create, int64_t& out) {
        Statement find(db(), kHiveFindChild);
        Statement insert(db(), "INSERT INTO keys (parent, name, lname) VALUES (?1, ?2, ?3)"
                               " ON CONFLICT (parent, lname) DO NOTHING");
        int64_t id = 1;
        for (const std::string& part : path) {
            if (create) {
                insert.reset();
                insert.bind(1, id).bind(2, part).bind(3, Fold(part));
                if (int rc = insert.step(); rc != SQLITE_DONE)
                    return code(rc);
            }
            find.reset();
            find.bind(1, id).bind(2, Fold(part));
            const int rc = find.step();
            if (rc == SQLITE_DONE && !create) {
                out = 0;
                return WriterFailure::None;
            }
            if (rc != SQLITE_ROW)
                return rc == SQLITE_DONE ? WriterFailure::Failed : code(rc);
            id = find.integer(0);
        }
        out = id;
        return WriterFailure::None;
    }

    WriterFailure values(int64_t key, LevelValues& out) {
        Statement st(db(), "SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2");
        const std::pair<const char*, StoredValue*> wanted[] = {
            {kSpeedValue, &out.speed},
            {kRateValue, &out.rate},
            {kSpeedHolderValue, &out.speedHolder},
            {kRateHolderValue, &out.rateHolder}};
        for (const auto& [name, value] : wanted) {
            st.reset();
            st.bind(1, key).bind(2, Fold(name));
            const int rc = st.step();
            if (rc == SQLITE_ROW)
                *value = StoredValue{true, uint32_t(st.integer(0)), st.blob(1)};
            else if (rc != SQLITE_DONE)
                return code(rc);
        }
        return WriterFailure::None;
    }

    WriterFailure set(int64_t key, const char* name, const StoredValue& value) {
        Statement st(db(), kHiveSetValue);
        st.bind(1, key).bind(2, std::string(name)).bind(3, Fold(name));
        st.bind(4, int64_t(value.type)).bindBlob(5, value.data);
        return code(st.step());
    }

    // The key with every key and value below it.
    WriterFailure remove(int64_t key) {
        Statement st(db(), "WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL"
                           " SELECT keys.id FROM keys JOIN below ON keys.parent = below.id)"
                           " DELETE FROM keys WHERE id IN below");
        st.bind(1, key);
        return code(st.step());
    }

    sqlite3* db() { return db_.get(); }
    WriterFailure code(int rc) {
        return FromSqlite(rc, rc == SQLITE_OK ? 0 : sqlite3_system_errno(db()));
    }

private:
    Db db_;
};

#define TRY(expr)                                                                                  \
    do {                                                                                           \
        if (const WriterFailure failure_ = (expr); failure_ != WriterFailure::None)                \
            return Failure(failure_);                                                              \
    } while (false)

WriterReply Read(Store& store, const WriterRequest& request) {
    WriterReply reply;
    bool tables = false;
    TRY(store.begin(false, tables));
    for (const std::string& level : request.levels) {
        int64_t key = 0;
        if (tables)
            TRY(store.key(LevelPath(level), false, key));
        if (key == 0) {
            reply.levels.emplace_back();
            continue;
        }
        LevelValues values;
        TRY(store.values(key, values));
        reply.levels.push_back(values);
    }
    store.exec("ROLLBACK");
    return reply;
}

WriterReply Offer(Store& store, const WriterRequest& request, const StepHook& step) {
    bool tables = false;
    TRY(store.begin(true, tables));
    step("locked");
    if (!tables)
        TRY(store.exec(kHiveSchema));
    int64_t key = 0;
    TRY(store.key(LevelPath(request.levels.at(0)), true, key));
    // Read under the write lock: what is compared here is what the writes replace.
    LevelValues now;
    TRY(store.values(key, now));
    const OfferPlan plan = PlanOffer(now, request.offer);
    for (const PlannedWrite& write : PlannedWrites(plan)) {
        TRY(store.set(key, write.name, write.value));
        step("value written");
    }
    step("committing");
    TRY(store.commit());
    step("committed");
    WriterReply reply;
    reply.speedStored = plan.speedStored;
    reply.rateStored = plan.rateStored;
    return reply;
}

WriterReply DeleteAll(Store& store) {
    bool tables = false;
    TRY(store.begin(true, tables));
    int64_t key = 0;
    if (tables)
        TRY(store.key(LevelPath({}), false, key));
    if (key == 0) {
        // Nothing to delete: a file without tables is left as it was, not given a header.
        store.exec("ROLLBACK");
        return {};
    }
    TRY(store.remove(key));
    TRY(store.commit());
    return {};
}

} // namespace

WriterReply ServeRequest(const StorePlace& place, const WriterRequest& request,
                         const StepHook& step) {
    WriterReply checked = Inspect(place);
    if (checked.failure == WriterFailure::Missing && place.own &&
        (request.op == WriterOp::Check || request.op == WriterOp::Offer)) {
        // The user's own copy is made where the user may make it, at the first store.
        const std::string folder = FolderOf(place.file);
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return Failure(errno == EACCES || errno == EROFS ? WriterFailure::Denied
                                                             : FromErrno(errno));
        if (request.op == WriterOp::Check)
            return {};
        const int fd =
            ::open(place.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return Failure(FromErrno(errno));
        if (fd >= 0)
            ::close(fd);
        checked = Inspect(place);
    }
    if (checked.failure == WriterFailure::Missing) {
        // No store: no records to read or delete, and none can be stored until it is made.
        if (request.op == WriterOp::Read) {
            checked.failure = WriterFailure::None;
            checked.levels.resize(request.levels.size());
        } else if (request.op == WriterOp::DeleteAll) {
            checked.failure = WriterFailure::None;
        }
        return checked;
    }
    if (checked.failure != WriterFailure::None)
        return checked;
    // The caller's earlier requests first, then every other caller's: each user has at most
    // one request at the store's lock, so the others' wait for it is one request long.
    FolderLock callerTurn, storeTurn;
    if (const WriterFailure f = callerTurn.take(CallerLockFile(place), place.busyWaitMs, place);
        f != WriterFailure::None)
        return f == WriterFailure::Busy     ? Failure(WriterFailure::Crowded)
               : f == WriterFailure::Unsafe ? Failure(f, "lock", "not-a-file")
                                            : Failure(f);
    if (const WriterFailure f = storeTurn.take(StoreLockFile(place.file), place.busyWaitMs, place);
        f != WriterFailure::None)
        return f == WriterFailure::Unsafe ? Failure(f, "lock", "not-a-file") : Failure(f);
    Store store;
    TRY(store.open(place.file, place.busyWaitMs));
    switch (request.op) {
    case WriterOp::Read:
        return Read(store, request);
    case WriterOp::Check:
        return {};
    case WriterOp::Offer:
        return Offer(
            store, request, step ? step : [](const char*) {});
    case WriterOp::DeleteAll:
        return DeleteAll(store);
    }
    return Failure(WriterFailure::BadRequest);
}

std::string PrepareStore(const StorePlace& place, std::string& done) {
    const std::string folder = FolderOf(place.file);
    const std::string name = place.file.substr(place.file.rfind('/') + 1);
    const std::string fresh = name + ".new";
    auto failed = [&](const std::string& what) { return what + ": " + std::strerror(errno); };
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return failed(folder);
    struct DirCloser {
        int fd;
        ~DirCloser() { ::close(fd); }
    } closer{dir};
    struct stat st {};
    if (::fstat(dir, &st) != 0)
        return failed(folder);
    if (st.st_uid != place.owner || (st.st_mode & 077) != 0) {
        if (::fchown(dir, place.owner, place.group) != 0 || ::fchmod(dir, 0700) != 0)
            return failed(folder);
        done += folder + ": owner " + std::to_string(st.st_uid) + " and mode " +
                std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7) +
                std::to_string(st.st_mode & 7) + " changed to owner " +
                std::to_string(place.owner) + " and mode 700\n";
    }
    // Writers that are at work finish first; later ones wait for the new file.
    FolderLock storeTurn;
    if (const WriterFailure f = storeTurn.take(StoreLockFile(place.file), place.busyWaitMs, place);
        f != WriterFailure::None)
        return StoreLockFile(place.file) + ": " + WriterFailureName(f);

    bool old = false;
    nlink_t oldLinks = 0;
    uid_t oldOwner = 0;
    for (const std::string& file : {name, name + "-journal"}) {
        if (::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return failed(folder + "/" + file);
        }
        if (S_ISLNK(st.st_mode)) {
            // Someone's link in the store's place is not the records.
            if (::unlinkat(dir, file.c_str(), 0) != 0)
                return failed(folder + "/" + file);
            done += folder + "/" + file + ": a symbolic link, removed\n";
        } else if (!S_ISREG(st.st_mode)) {
            return folder + "/" + file + ": not a plain file; left as it is";
        } else if (file == name) {
            old = true;
            oldLinks = st.st_nlink;
            oldOwner = st.st_uid;
        }
    }

    // The new file: made here, so that nobody holds a descriptor on it or another name of it.
    if (::unlinkat(dir, fresh.c_str(), 0) != 0 && errno != ENOENT)
        return failed(folder + "/" + fresh);
    const int fd =
        ::openat(dir, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(folder + "/" + fresh);
    const bool owned = ::fchown(fd, place.owner, place.group) == 0 && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    const std::string freshPath = folder + "/" + fresh;
    auto drop = [&](const std::string& problem) {
        ::unlinkat(dir, fresh.c_str(), 0);
        return problem;
    };
    if (!owned)
        return drop(failed(freshPath));

    Store store;
    WriterFailure failure = store.open(freshPath);
    int64_t values = 0;
    if (old && failure == WriterFailure::None) {
        // Opened for writing, so that a journal a killed writer left is rolled back first.
        Store before;
        bool tables = false;
        failure = before.open(place.file);
        if (failure == WriterFailure::None)
            failure = before.begin(false, tables);
        if (failure == WriterFailure::None && tables) {
            Statement count(before.db(), "SELECT count(*) FROM vals");
            if (count.step() == SQLITE_ROW)
                values = count.integer(0);
        }
        if (failure == WriterFailure::None)
            failure = before.exec("ROLLBACK");
        if (failure != WriterFailure::None)
            return drop(place.file + ": " + WriterFailureName(failure) + "; left as it is");
        sqlite3_backup* backup = sqlite3_backup_init(store.db(), "main", before.db(), "main");
        int rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(store.db());
        if (backup && sqlite3_backup_finish(backup) != SQLITE_OK && rc == SQLITE_DONE)
            rc = sqlite3_errcode(store.db());
        if (rc != SQLITE_DONE)
            return drop(place.file + ": copying: " + WriterFailureName(FromSqlite(rc)) +
                        "; left as it is");
    }
    bool tables = false;
    if (failure == WriterFailure::None)
        failure = store.begin(true, tables);
    if (failure == WriterFailure::None && !tables)
        failure = store.exec(kHiveSchema);
    if (failure == WriterFailure::None)
        failure = store.commit();
    store = Store();
    if (failure != WriterFailure::None)
        return drop(freshPath + ": " + WriterFailureName(failure));
    // No journal of the old file may be taken for one of the new.
    if (::unlinkat(dir, (name + "-journal").c_str(), 0) != 0 && errno != ENOENT)
        return drop(failed(folder + "/" + name + "-journal"));
    if (::renameat(dir, fresh.c_str(), dir, name.c_str()) != 0)
        return drop(failed(place.file));
    ::fsync(dir);
    if (!old) {
        done += place.file + ": made, empty\n";
        return {};
    }
    done += place.file + ": made anew with the " + std::to_string(values) +
            " values of the old file (which belonged to uid " + std::to_string(oldOwner) +
            "); the old file is removed";
    if (oldLinks > 1)
        done += ", but " + std::to_string(oldLinks - 1) +
                " other name(s) of it (hard links) remain elsewhere: no request reads them";
    done += "\n";
    return {};
}
