// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// What goes wrong with the records store, as the windows say it, and the typed readings of the
// values a level's key holds.
#include "Exceptions.h"
#include "StoreFormat.h"
#include <QByteArray>
#include <QString>
#include <cstdint>

class ERegistryException : public Exception {
    using Exception::Exception;
};

// The store itself cannot be used (busy past the wait, not a store, damaged, no right, full
// disk), as opposed to a key or value that is not there. Its message names the file and why.
class EStoreUnavailable : public ERegistryException {
public:
    EStoreUnavailable(const QString& file, reg::LONG code, bool writing);
    // With the cause given, for a code that does not tell it alone.
    EStoreUnavailable(const QString& file, reg::LONG code, bool writing, const QString& cause);
    reg::LONG Code() const { return code_; }

private:
    reg::LONG code_;
};

// True for the failures of the store as a whole (busy past the wait, damaged, not a store,
// full disk, SQLite missing), as opposed to those of one key or value.
bool IsStoreWide(reg::LONG code);

// The typed readings of a value (found or not, its type and bytes). The numbers raise
// ERegistryException "Failed to get data for '%s'" when the value is missing or too long and
// "Invalid data type for '%s'" when it is of another kind; a missing or empty text reads as "".
int32_t DecodeStoredInteger(const QString& name, bool found, uint32_t type, const QByteArray& data);
long double DecodeStoredFloat(const QString& name, bool found, uint32_t type,
                              const QByteArray& data);
QString DecodeStoredString(const QString& name, bool found, uint32_t type, const QByteArray& data);
