// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Registry.h"
#include "AnsiText.h"
#include "Deployment.h"
#include "HistorySqlite.h"

using namespace reg;

namespace {

// Paths and names reach the store as the program's 8-bit text would: a character without a
// Windows-1252 byte becomes '?'.
QString ansi(const QString& s) {
    return AnsiToString(StringToAnsi(s));
}

// A leading backslash starts from the root key; any other path from the current key.
bool splitRelative(const QString& key, QString& path) {
    // A leading backslash only selects the root: "\Software\X" gives path "Software\X" and false,
    // while "Software\X" stays whole and gives true.
    const bool relative = !key.startsWith(QLatin1Char('\\'));
    path = relative ? key : key.mid(1);
    return relative;
}

// Always throws; %1 in the format takes the name, so "Failed to set data for '%1'" with "Speed"
// reads "Failed to set data for 'Speed'".
[[noreturn]] void fail(const char* format, const QString& name) {
    throw ERegistryException(QString::fromLatin1(format).arg(name));
}

} // namespace

// The root key is not consulted: every root maps to one file, and a non-empty VELOTIP_REGISTRY
// takes the place of the deployed file.
QString HiveFileFor(HKEY) {
    const QString overridden = qEnvironmentVariable("VELOTIP_REGISTRY");
    return overridden.isEmpty() ? QString::fromUtf8(Deployment::RegistryFile) : overridden;
}

// Only a failure to load SQLite carries the loader's own reason along with the code.
EStoreUnavailable StoreUnavailable(const QString& file, LONG code, bool writing) {
    return code == ERROR_MOD_NOT_FOUND ? EStoreUnavailable(file, code, writing, SqliteLoadError())
                                       : EStoreUnavailable(file, code, writing);
}

// Asks about rights only; no file or folder is opened or created.
bool MayCreateKeys(HKEY root) {
    return Hive::CheckAccess(HiveFileFor(root), Hive::Mode::CreateIfMissing) == ERROR_SUCCESS;
}

TRegistry::TRegistry() = default;

// Any transaction still open is rolled back here, never committed.
TRegistry::~TRegistry() {
    CloseKey();
    Rollback();
}

// The current key is always closed, since its id belongs to the open hive; only a change of root
// drops the hive so that the next access opens the file for the new root.
void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    if (root != rootKey_)
        hive_.reset();
    rootKey_ = root;
}

// Opens lazily and only once: after a success the mode of later calls is ignored, and after a
// failure hive_ stays empty, so the next call tries again.
LONG TRegistry::hive(Hive::Mode mode, Hive*& out) {
    if (!hive_) {
        if (LONG rc = Hive::Open(HiveFileFor(rootKey_), mode, hive_))
            return rc;
    }
    out = hive_.get();
    return ERROR_SUCCESS;
}

// With no current key (0), relative paths also start at the root.
Hive::Key TRegistry::baseKey(bool relative) const {
    return (currentKey_ == 0 || !relative) ? Hive::Root() : currentKey_;
}

LONG TRegistry::openPath(const QString& key, bool create, Hive::Key& out, bool& relative) {
    QString path;
    relative = splitRelative(key, path);
    Hive* h = nullptr;
    if (LONG rc = hive(create ? Hive::Mode::CreateIfMissing : Hive::Mode::Existing, h))
        return rc;
    const Hive::Key base = baseKey(relative);
    // create picks both the open mode and CreateKey over OpenKey, so a missing file is created
    // only when keys are to be created.
    return create ? h->CreateKey(base, ansi(path), out) : h->OpenKey(base, ansi(path), out);
}

// A missing file or key answers false; any other failure of the store throws instead.
bool TRegistry::KeyFound(const QString& key) {
    QString path;
    const bool relative = splitRelative(key, path);
    Hive* h = nullptr;
    LONG rc = hive(Hive::Mode::Existing, h);
    // A user without full access finds no key at all: not an unreadable store.
    if (rc == ERROR_ACCESS_DENIED)
        return false;
    Hive::Key found = 0;
    if (rc == ERROR_SUCCESS)
        rc = h->OpenKey(baseKey(relative), ansi(path), found);
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
        return rc == ERROR_SUCCESS;
    throw StoreUnavailable(StoreFile(), rc, false);
}

bool TRegistry::BeginRead() {
    Hive* h = nullptr;
    LONG rc = hive(Hive::Mode::Existing, h);
    // No store, or no full access to it, means nothing to read: false, not an exception.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_ACCESS_DENIED)
        return false;
    if (rc == ERROR_SUCCESS)
        rc = h->Begin(false);
    if (rc != ERROR_SUCCESS)
        throw StoreUnavailable(StoreFile(), rc, false);
    return true;
}

// Without create a missing file answers false; with create, and for a refused access in either
// mode, the failure throws.
bool TRegistry::BeginWrite(bool create) {
    Hive* h = nullptr;
    LONG rc = hive(create ? Hive::Mode::CreateIfMissing : Hive::Mode::Existing, h);
    if (rc == ERROR_FILE_NOT_FOUND && !create)
        return false;
    if (rc == ERROR_SUCCESS)
        rc = h->Begin(true);
    if (rc != ERROR_SUCCESS)
        throw StoreUnavailable(StoreFile(), rc, true);
    return true;
}

void TRegistry::Commit() {
    // With no hive or no open transaction this does nothing.
    if (!hive_ || !hive_->InTransaction())
        return;
    if (LONG rc = hive_->Commit())
        throw StoreUnavailable(StoreFile(), rc, true);
}

void TRegistry::Rollback() {
    if (hive_)
        hive_->Rollback();
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    QString path;
    splitRelative(key, path);
    Hive::Key opened = 0;
    bool relative = false;
    // An empty path, such as "\", is only opened even when canCreate is set, so reopening a key
    // never takes the write lock.
    lastError_ = openPath(key, canCreate && !path.isEmpty(), opened, relative);
    if (lastError_ != ERROR_SUCCESS)
        return false;
    // Replaced only after a success: a failed open keeps the previous current key.
    CloseKey();
    currentKey_ = opened;
    return true;
}

// Creates without making the key current; on failure lastError_ holds the store's code before the
// throw.
bool TRegistry::CreateKey(const QString& key) {
    Hive::Key created = 0;
    bool relative = false;
    if ((lastError_ = openPath(key, true, created, relative)) != ERROR_SUCCESS)
        throw ERegistryException(QStringLiteral("Failed to create key ") + key);
    return true;
}

void TRegistry::CloseKey() {
    currentKey_ = 0;
}

bool TRegistry::DeleteKey(const QString& key) {
    QString path;
    const bool relative = splitRelative(key, path);
    path = ansi(path);
    Hive* h = nullptr;
    if ((lastError_ = hive(Hive::Mode::Existing, h)) != ERROR_SUCCESS)
        return false;

    // Subkeys go first, each through this method, because the hive refuses to delete a key that
    // still has subkeys.
    Hive::Key doomed = 0;
    if (h->OpenKey(baseKey(relative), path, doomed) == ERROR_SUCCESS) {
        // The opened key stands in as current key, so the subkeys' names are relative to it.
        const Hive::Key saved = currentKey_;
        currentKey_ = doomed;
        uint32_t subKeys = 0, maxLen = 0;
        if (h->QueryInfoKey(doomed, subKeys, maxLen) == ERROR_SUCCESS) {
            // Walking from the last index down keeps the lower indices in place as names vanish:
            // with 3 subkeys, i runs 2, 1, 0.
            for (int64_t i = int64_t(subKeys) - 1; i >= 0; --i) {
                QString name;
                // maxLen + 1 leaves room for the terminating NUL that EnumKey counts, so every
                // name fits.
                if (h->EnumKey(doomed, uint32_t(i), maxLen + 1, name) == ERROR_SUCCESS)
                    DeleteKey(name);
            }
        }
        currentKey_ = saved;
    }
    // A failure of the store below (a full disk) is the reason, not the refusal it leads to.
    const LONG rc = h->DeleteKey(baseKey(relative), path);
    if (rc == ERROR_SUCCESS || !IsStoreWide(lastError_))
        lastError_ = rc;
    return rc == ERROR_SUCCESS;
}

void TRegistry::putData(const QString& name, uint32_t type, const QByteArray& data) {
    // Writing with no open key is an exception, not a return code.
    if (!hive_ || currentKey_ == 0)
        fail("Failed to set data for '%1'", name);
    const LONG rc = hive_->SetValue(currentKey_, ansi(name), type, data);
    // Store-wide failures become EStoreUnavailable; any other refusal becomes ERegistryException.
    if (IsStoreWide(rc))
        throw StoreUnavailable(StoreFile(), rc, true);
    if (rc != ERROR_SUCCESS)
        fail("Failed to set data for '%1'", name);
}

bool TRegistry::ReadRaw(const QString& name, uint32_t& type, QByteArray& data) {
    // Outputs are reset first, so any failure, a store error included, leaves REG_NONE and empty
    // data and answers false.
    type = REG_NONE;
    data.clear();
    return hive_ && currentKey_ != 0 &&
           hive_->QueryValue(currentKey_, ansi(name), type, data) == ERROR_SUCCESS;
}

void TRegistry::WriteRaw(const QString& name, uint32_t type, const QByteArray& data) {
    putData(name, type, data);
}

int32_t TRegistry::ReadInteger(const QString& name) {
    return readDecoded(name, &DecodeStoredInteger);
}

void TRegistry::WriteInteger(const QString& name, int32_t value) {
    putData(name, REG_DWORD, QByteArray::fromStdString(DwordBytes(value)));
}

long double TRegistry::ReadFloat(const QString& name) {
    return readDecoded(name, &DecodeStoredFloat);
}

void TRegistry::WriteFloat(const QString& name, double value) {
    putData(name, REG_BINARY, QByteArray::fromStdString(DoubleBytes(value)));
}

bool TRegistry::ValueExists(const QString& name) {
    uint32_t type = REG_NONE;
    QByteArray data;
    return ReadRaw(name, type, data);
}

QString TRegistry::ReadString(const QString& name) {
    return readDecoded(name, &DecodeStoredString);
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    // The stored bytes end in a NUL: "ab" becomes 3 bytes of REG_SZ data.
    QByteArray bytes = StringToAnsi(value);
    bytes.append('\0');
    putData(name, REG_SZ, bytes);
}
