// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Seam.h"
#include "StoreFormat.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

struct sqlite3;

// The waiting itself, in steps, so tests can count it instead of sleeping.
class StoreWait {
public:
    virtual ~StoreWait() = default;
    virtual int64_t Now() = 0; // milliseconds from any fixed start
    virtual void Sleep(int ms) = 0;
};
template <> std::unique_ptr<StoreWait> Seam<StoreWait>::makeDefault();

// The steps of a write, each named as it is reached; a test ends the process at one to check
// that a kill leaves every key whole. The program's watch does nothing.
class WriteSteps {
public:
    virtual ~WriteSteps() = default;
    virtual void Reached(const char* step) = 0;
};
template <> std::unique_ptr<WriteSteps> Seam<WriteSteps>::makeDefault();

// One registry hive kept in an SQLite database file: a tree of keys, each holding named values
// of typed bytes. Names match without regard to letter case and keep the case of the write
// that created them. Every write is one transaction, so a crash never leaves a torn value, and
// several processes may share the file (each waits up to kStoreBusyWaitMs for the others'
// locks). Begin/Commit group several operations into one transaction.
//
// Keys are addressed by their id; the hive's root key is Root(). A key id stays valid until
// the key is deleted (by anyone); ids are never reused. Paths are backslash-separated and
// relative to the key given; empty components are ignored, so "" is the key itself.
class Hive {
public:
    using LONG = reg::LONG;
    using Key = int64_t;
    enum class Mode {
        Existing,        // the file must exist already; nothing is created
        CreateIfMissing, // creates the file, and its folder when the folder's parent allows
    };

    // Opens the hive, always asking for full access, also only to read: the file (and its
    // folder, where SQLite keeps its journal) must be writable for this process, else
    // ERROR_ACCESS_DENIED. A missing file (except in CreateIfMissing mode), or an empty one
    // that holds no hive yet, gives ERROR_FILE_NOT_FOUND; a file of anything else gives
    // ERROR_NOT_REGISTRY_FILE, a damaged one ERROR_BADDB, one locked past the wait ERROR_BUSY.
    // SQLite itself is loaded here, the first time a file is there to open; when it cannot be,
    // ERROR_MOD_NOT_FOUND (SqliteLoadError() tells why).
    // Opening locks nothing for writing. A file created in a folder that its group may write
    // gets group write too, so every member can keep records in it.
    static LONG Open(const QString& file, Mode mode, std::unique_ptr<Hive>& out);
    // What Open would answer about the file's presence and this process's rights, without
    // opening or creating anything: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or ERROR_ACCESS_DENIED.
    // For a file still to be created, the nearest folder that exists must take new files.
    static LONG CheckAccess(const QString& file, Mode mode);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    static constexpr Key Root() { return 1; }

    // One transaction over the operations that follow, until Commit or Rollback. A read
    // transaction takes the store's shared lock at once (waiting here, once, for a busy store)
    // and sees one state of it throughout; a write transaction takes the write lock at once.
    LONG Begin(bool write);
    LONG Commit();
    void Rollback();
    bool InTransaction() const;

    LONG OpenKey(Key base, const QString& path, Key& out);
    // Opens the key, creating it and every missing key above it in one transaction.
    LONG CreateKey(Key base, const QString& path, Key& out);
    // Deletes the key at path, with its values; refused (ERROR_ACCESS_DENIED) while it has
    // subkeys, and for the root.
    LONG DeleteKey(Key base, const QString& path);
    // Number of subkeys and the length of the longest subkey name, in characters.
    LONG QueryInfoKey(Key key, uint32_t& subKeys, uint32_t& maxSubKeyLen);
    // The name of the subkey at index in name order. bufferChars counts the terminating NUL
    // of the caller's buffer: a longer name gives ERROR_MORE_DATA.
    LONG EnumKey(Key key, uint32_t index, uint32_t bufferChars, QString& name);
    LONG QueryValue(Key key, const QString& name, uint32_t& type, QByteArray& data);
    // Creates the value or replaces its type and data; the name keeps its first spelling.
    LONG SetValue(Key key, const QString& name, uint32_t type, const QByteArray& data);

private:
    explicit Hive(sqlite3* db) : db_(db) {}
    LONG resolve(Key base, const QString& path, Key& out);
    LONG keyExists(Key key);
    LONG createSchema();
    sqlite3* db_;
    int64_t busySince_ = 0; // when the present wait for a busy store began
};
