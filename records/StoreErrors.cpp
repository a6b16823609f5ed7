// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "StoreErrors.h"
#include "AnsiText.h"
#include <string_view>

using namespace reg;

namespace {

// Substitutes the value's name for %1 and throws. It never returns, so callers need no value after
// it.
[[noreturn]] void fail(const char* format, const QString& name) {
    throw ERegistryException(QString::fromLatin1(format).arg(name));
}

// Gives the cause clause of an EStoreUnavailable message. With kStoreBusyWaitMs at 3000, a busy
// store reads as locked for more than 3 seconds, and an unlisted code is shown by its number.
QString causeOf(LONG code) {
    switch (code) {
    case ERROR_BUSY:
        return QStringLiteral("un altro programma lo tiene bloccato da più di %1 secondi")
            .arg(kStoreBusyWaitMs / 1000);
    case ERROR_NOT_REGISTRY_FILE:
        return QStringLiteral("non è un archivio di record");
    case ERROR_BADDB:
        return QStringLiteral("è danneggiato");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("permesso negato");
    case ERROR_DISK_FULL:
        return QStringLiteral("il disco è pieno");
    default:
        return QStringLiteral("errore di ingresso/uscita %1").arg(code);
    }
}

// A view over the array's bytes, valid only while the array lives.
std::string_view bytesOf(const QByteArray& data) {
    return {data.constData(), size_t(data.size())};
}

} // namespace

EStoreUnavailable::EStoreUnavailable(const QString& file, LONG code, bool writing)
    : EStoreUnavailable(file, code, writing, causeOf(code)) {}

// The verb follows writing, so the same code reads as a failure to read or to write the named
// file.
EStoreUnavailable::EStoreUnavailable(const QString& file, LONG code, bool writing,
                                     const QString& cause)
    : ERegistryException(
          QStringLiteral("Impossibile %1 l'archivio dei record %2: %3")
              .arg(writing ? QStringLiteral("scrivere") : QStringLiteral("leggere"), file, cause)),
      code_(code) {}

// ERROR_ACCESS_DENIED is not counted as store-wide, so a refused key is reported as a refusal
// rather than an unusable store.
bool IsStoreWide(LONG code) {
    return code == ERROR_BUSY || code == ERROR_DISK_FULL || code == ERROR_BADDB ||
           code == ERROR_NOT_REGISTRY_FILE || code == ERROR_REGISTRY_IO_FAILED ||
           code == ERROR_MOD_NOT_FOUND;
}

int32_t DecodeStoredInteger(const QString& name, bool found, uint32_t type,
                            const QByteArray& data) {
    // Length is checked before type. So a 5-byte REG_DWORD fails to get data, while a 4-byte
    // REG_BINARY is reported as the wrong type.
    if (!found || data.size() > 4)
        fail("Failed to get data for '%1'", name);
    const auto value = DwordOf(type, bytesOf(data));
    if (!value)
        fail("Invalid data type for '%1'", name);
    return *value;
}

long double DecodeStoredFloat(const QString& name, bool found, uint32_t type,
                              const QByteArray& data) {
    // More than eight bytes fails to get data. A six-byte REG_BINARY passes this check, but
    // DoubleOf rejects it as the wrong type. The double read is widened to long double.
    if (!found || data.size() > 8)
        fail("Failed to get data for '%1'", name);
    const auto value = DoubleOf(type, bytesOf(data));
    if (!value)
        fail("Invalid data type for '%1'", name);
    return *value;
}

QString DecodeStoredString(const QString& name, bool found, uint32_t type, const QByteArray& data) {
    // A missing value or one of no bytes is the empty text, whatever its type.
    if (!found || data.isEmpty())
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        fail("Invalid data type for '%1'", name);
    // Text stops at its first NUL, so the bytes "Ada", NUL, "xy" read as "Ada". Without a NUL, all
    // the bytes are taken.
    const qsizetype nul = data.indexOf('\0');
    return AnsiToString(nul < 0 ? data : data.left(nul));
}
