// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "LevelRecords.h"
#include "WriterRecordsStore.h"
#include <QString>

// The records kept in this machine's registry store: one key per level
// below RecordsKeyPath, under HKEY_LOCAL_MACHINE, with four values each.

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

// The program's records store.
class RegistryRecordsStore : public RecordsStore {
public:
    RecordsRead ReadLevels(const QStringList& levels) override;
    void CheckWritable(const QString& level) override;
    RecordsStored Offer(const QString& level, const RecordOffer& offer) override;
    QString DeleteAll() override;
};
