#pragma once
#include "Exceptions.h"
#include "Hive.h"
#include <QString>
#include <cstdint>
#include <memory>

// The registry's root keys that the program knows. HKEY_LOCAL_MACHINE is shared by every user
// of the machine (its file: Deployment::RegistryFile, or $VELOTIP_REGISTRY when set);
// HKEY_CURRENT_USER belongs to the user running the program.
enum HKEY : uint32_t {
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003Fu;

// Where the program keeps its records, below HKEY_LOCAL_MACHINE; one subkey per level.
inline constexpr const char* RecordsKeyPath = "Software\\Brellinwork\\Velotip";

class ERegistryException : public Exception {
    using Exception::Exception;
};

// The store itself cannot be used (busy past the wait, not a store, damaged, no right, full
// disk), as opposed to a key or value that is not there. Its message names the file and why.
class EStoreUnavailable : public ERegistryException {
public:
    EStoreUnavailable(const QString& file, reg::LONG code, bool writing);
    reg::LONG Code() const { return code_; }

private:
    reg::LONG code_;
};

// The hive file behind a root key.
QString HiveFileFor(HKEY root);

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
    TRegistry(); // HKEY_CURRENT_USER, full access, lazy writing, no current key
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return rootKey_; }
    // Closes the current key, also when the root stays the same.
    void SetRootKey(HKEY root);
    uint32_t Access() const { return access_; }
    // Every write is on disk when it returns, so the flag changes nothing; kept for callers
    // that set it.
    bool LazyWrite() const { return lazyWrite_; }
    void SetLazyWrite(bool lazy) { lazyWrite_ = lazy; }
    bool HasCurrentKey() const { return currentKey_ != 0; }
    QString StoreFile() const { return HiveFileFor(rootKey_); }
    QString CurrentPath() const { return currentPath_; }

    // True when the key can be opened with full access; never raises, creates nothing.
    bool KeyExists(const QString& key);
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
    // tells "still there" from "gone" by KeyExists afterwards; LastError() tells why.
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

private:
    reg::LONG hive(Hive::Mode mode, Hive*& out);
    Hive::Key baseKey(bool relative) const;
    // Fetches the value into a buffer of bufferSize bytes, as the system call would.
    QByteArray getData(const QString& name, int bufferSize, uint32_t& type);
    void putData(const QString& name, uint32_t type, const QByteArray& data);
    reg::LONG openPath(const QString& key, bool create, Hive::Key& out, bool& relative);

    HKEY rootKey_ = HKEY_CURRENT_USER;
    uint32_t access_ = KEY_ALL_ACCESS;
    bool lazyWrite_ = true;
    std::unique_ptr<Hive> hive_; // the root's hive, opened at first need
    Hive::Key currentKey_ = 0;
    QString currentPath_;
    reg::LONG lastError_ = reg::ERROR_SUCCESS;
};

// What a finished test offers to its level's records: each pair that beat the records loaded
// before the test, with the name its holder gave, and the test's figures in any case.
struct RecordOffer {
    bool speed = false;
    int32_t speedValue = 0;
    QString speedHolder;
    bool rate = false;
    long double rateValue = 0;
    QString rateHolder;
};
struct RecordsStored {
    bool speed = false;
    bool rate = false;
};

// Raises ERegistryException "Failed to create key %s" with the level key when this user may
// not create it below HKEY_LOCAL_MACHINE. Looks at the rights only and creates nothing, so it
// can run before the name dialogs without leaving an empty key behind if the program dies.
void CheckLevelKeyWritable(const QString& levelKey);

// Stores the offered pairs of the level key below HKEY_LOCAL_MACHINE in one write transaction,
// each only when it still beats what the store holds now (another copy may have stored a
// better one meanwhile). The key always ends with all four values: a value missing or of the
// wrong kind is filled from the test's own figures with an empty holder. Raises
// ERegistryException "Failed to create key %s" when the store refuses this user, and
// EStoreUnavailable when it cannot be used; nothing is stored then.
RecordsStored StoreLevelRecords(const QString& levelKey, const RecordOffer& offer);
