// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Hive.h"
#include "StoreErrors.h"
#include <QString>
#include <cstdint>
#include <memory>

// Store files written and read directly, the way older versions of the program did, so the
// suites can plant a store from before and look at what the writer left.

// The registry's root key that the program knows, shared by every user of the machine (its
// file: Deployment::RegistryFile, or $VELOTIP_REGISTRY when set).
enum HKEY : uint32_t {
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

// The hive file behind a root key.
QString HiveFileFor(HKEY root);

// The store cannot be used; with SQLite missing, the message says why it did not load.
EStoreUnavailable StoreUnavailable(const QString& file, reg::LONG code, bool writing);

// Whether this user may create keys below the root key: looks at the rights only, and opens
// or creates nothing.
bool MayCreateKeys(HKEY root);

// Registry accessor: a root key and at most one open key, the current key, on which values are
// read and written. Every open asks for full access, reading included: a user who may not
// write the root's hive finds no key in it. Reading still never locks the hive for writing
// nor creates anything, so a full disk reads as usual.
//
// Paths without a leading backslash are relative to the current key when one is open, else to
// the root key; a leading backslash always starts from the root key. Names match without
// regard to letter case. Error messages name the path or value exactly as the caller passed it.
class TRegistry {
public:
    TRegistry(); // HKEY_LOCAL_MACHINE, no current key
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Closes the current key, also when the root stays the same.
    void SetRootKey(HKEY root);
    QString StoreFile() const { return HiveFileFor(rootKey_); }

    // True when the key is there, false when it (or the whole store) is absent or this user
    // lacks full access; raises EStoreUnavailable when the store cannot be read. Creates
    // nothing.
    bool KeyFound(const QString& key);
    // Makes the key the current key (closing the previous one); with canCreate the key and any
    // missing key above it are created. False, and the current key unchanged, on failure.
    bool OpenKey(const QString& key, bool canCreate);
    // Creates the key and any missing key above it; the current key does not change.
    // Raises ERegistryException "Failed to create key %s".
    bool CreateKey(const QString& key);
    void CloseKey();
    // Deletes the key with everything below it. True only when the key itself was deleted;
    // every failure (absent key, refused deletion) gives false without raising, so a caller
    // tells "still there" from "gone" by KeyFound afterwards; LastError() tells why.
    bool DeleteKey(const QString& key);
    reg::LONG LastError() const { return lastError_; }

    // One transaction over the calls that follow, ended by Commit or Rollback; releasing the
    // accessor rolls back. A read transaction sees one state of the store throughout, waits
    // for a busy store once, and takes no write lock; a write transaction holds the write lock,
    // so nothing it read can change before it commits. Both raise EStoreUnavailable when the
    // store cannot be used, and give false when there is no store (and none is to be created)
    // or, for a read, this user lacks full access: every key then reads as absent.
    bool BeginRead();
    bool BeginWrite(bool create);
    void Commit(); // raises EStoreUnavailable; nothing of the transaction is kept then
    void Rollback();

    // Reads raise ERegistryException "Failed to get data for '%s'" or "Invalid data type for
    // '%s'"; writes raise "Failed to set data for '%s'".
    int32_t ReadInteger(const QString& name); // REG_DWORD
    void WriteInteger(const QString& name, int32_t value);
    long double ReadFloat(const QString& name);         // REG_BINARY, 8-byte double, widened
    void WriteFloat(const QString& name, double value); // the double nearest to the caller's
    // True when the current key holds the value, of whatever type.
    bool ValueExists(const QString& name);
    // REG_SZ or REG_EXPAND_SZ (unexpanded), up to the first NUL; missing reads as "".
    QString ReadString(const QString& name);
    void WriteString(const QString& name, const QString& value); // Windows-1252 and one NUL
    // A value's type and bytes as stored; false when the current key lacks it.
    bool ReadRaw(const QString& name, uint32_t& type, QByteArray& data);
    void WriteRaw(const QString& name, uint32_t type, const QByteArray& data);

private:
    // The value fetched and read by decode, which raises as the read of that name does.
    template <class Decode> auto readDecoded(const QString& name, Decode decode) {
        uint32_t type = reg::REG_NONE;
        QByteArray data;
        const bool found = ReadRaw(name, type, data);
        return decode(name, found, type, data);
    }
    reg::LONG hive(Hive::Mode mode, Hive*& out);
    Hive::Key baseKey(bool relative) const;
    void putData(const QString& name, uint32_t type, const QByteArray& data);
    reg::LONG openPath(const QString& key, bool create, Hive::Key& out, bool& relative);

    HKEY rootKey_ = HKEY_LOCAL_MACHINE;
    std::unique_ptr<Hive> hive_; // the root's hive, opened at first need
    Hive::Key currentKey_ = 0;
    reg::LONG lastError_ = reg::ERROR_SUCCESS;
};
