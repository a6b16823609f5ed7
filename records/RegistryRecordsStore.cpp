// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "RegistryRecordsStore.h"
#include "Registry.h"
#include <memory>

using namespace reg;

namespace {

// The value names are plain ASCII constants, so they are taken into QString as Latin-1.
QString name(const char* value) {
    return QString::fromLatin1(value);
}

// Reads one value. A value missing or of the wrong kind is that value's problem; a store that
// cannot be used at all goes on up.
template <class T, class Read> RecordValue<T> ReadValue(Read read) {
    RecordValue<T> value;
    try {
        value.value = read();
    } catch (const EStoreUnavailable&) {
        throw;
    } catch (const ERegistryException& e) {
        value.problem = e.Message();
    }
    return value;
}

} // namespace

// For level "Easy" the key is the records key path, then a backslash, then "Easy".
QString LevelKey(const QString& level) {
    return QString::fromLatin1(RecordsKeyPath) + QLatin1Char('\\') + level;
}

// It only checks that keys may be created under HKEY_LOCAL_MACHINE. The level key is not opened,
// and the refusal uses the same text as StoreLevelRecords.
void CheckLevelKeyWritable(const QString& levelKey) {
    if (!MayCreateKeys(HKEY_LOCAL_MACHINE))
        throw ERegistryException(QStringLiteral("Failed to create key ") + levelKey);
}

RecordsStored StoreLevelRecords(const QString& levelKey, const RecordOffer& offer) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const QString refused = QStringLiteral("Failed to create key ") + levelKey;
    try {
        // A denied write lock becomes the plain refusal, as if the key could not be created. Every
        // other kind of unavailability goes up unchanged.
        registry.BeginWrite(true);
    } catch (const EStoreUnavailable& e) {
        if (e.Code() == ERROR_ACCESS_DENIED)
            throw ERegistryException(refused);
        throw;
    }
    if (!registry.OpenKey(levelKey, true)) {
        // A store-wide failure while opening or creating the key is reported as the store being
        // unusable for writing. Any other code becomes the refusal.
        if (IsStoreWide(registry.LastError()))
            throw EStoreUnavailable(registry.StoreFile(), registry.LastError(), true);
        throw ERegistryException(refused);
    }

    // Read under the write lock: what is compared here is what the writes replace.
    const auto record = ReadValue<int32_t>([&] { return registry.ReadInteger(name(kSpeedValue)); });
    const auto rate = ReadValue<long double>([&] { return registry.ReadFloat(name(kRateValue)); });
    const bool hasRecord = record.value.has_value();
    const bool hasRate = rate.value.has_value();
    // A holder counts only when it exists and reads as text. A value of another type makes
    // ReadValue record a problem, the optional stays empty, and the holder is rewritten empty
    // below.
    const bool hasVname =
        registry.ValueExists(name(kSpeedHolderValue)) &&
        ReadValue<QString>([&] { return registry.ReadString(name(kSpeedHolderValue)); }).value;
    const bool hasEname =
        registry.ValueExists(name(kRateHolderValue)) &&
        ReadValue<QString>([&] { return registry.ReadString(name(kRateHolderValue)); }).value;

    RecordsStored stored;
    // The comparison is strict, so an offered 312 against a stored 312 is not stored. These rules
    // are the same ones PlanOffer applies.
    stored.speed = offer.speed && (!hasRecord || offer.speedValue > *record.value);
    // In extended precision against the double the store gives back.
    stored.rate = offer.rate && (!hasRate || offer.rateValue < *rate.value);
    // With no readable record, the test's own figure is written with an empty holder, so the level
    // keeps all four values.
    if (stored.speed || !hasRecord) {
        registry.WriteInteger(name(kSpeedValue), offer.speedValue);
        registry.WriteString(name(kSpeedHolderValue), stored.speed ? offer.speedHolder : QString());
    } else if (!hasVname) {
        registry.WriteString(name(kSpeedHolderValue), QString());
    }
    if (stored.rate || !hasRate) {
        registry.WriteFloat(name(kRateValue), static_cast<double>(offer.rateValue));
        registry.WriteString(name(kRateHolderValue), stored.rate ? offer.rateHolder : QString());
    } else if (!hasEname) {
        registry.WriteString(name(kRateHolderValue), QString());
    }
    registry.Commit();
    return stored;
}

// Every requested level gets one entry, in order, with found false when no key is found. If an
// EStoreUnavailable is thrown part way, there are fewer entries than levels and unavailable holds
// its message.
RecordsRead RegistryRecordsStore::ReadLevels(const QStringList& levels) {
    RecordsRead read;
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    try {
        // One read transaction: a copy storing meanwhile is seen whole or not at all, and
        // nothing is locked for writing or created.
        const bool store = registry.BeginRead();
        for (const QString& level : levels) {
            LevelRecords records;
            const QString key = LevelKey(level);
            // When BeginRead returns false, no key is looked up and each level stays not found.
            if (store && registry.KeyFound(key)) {
                records.found = true;
                registry.OpenKey(key, false);
                records.speed =
                    ReadValue<int32_t>([&] { return registry.ReadInteger(name(kSpeedValue)); });
                records.rate =
                    ReadValue<long double>([&] { return registry.ReadFloat(name(kRateValue)); });
                records.speedHolder = ReadValue<QString>(
                    [&] { return registry.ReadString(name(kSpeedHolderValue)); });
                records.rateHolder =
                    ReadValue<QString>([&] { return registry.ReadString(name(kRateHolderValue)); });
                registry.CloseKey();
            }
            read.levels << records;
        }
        // The read transaction changed nothing, so it ends with Rollback.
        registry.Rollback();
    } catch (const EStoreUnavailable& e) {
        read.unavailable = e.Message();
    }
    return read;
}

void RegistryRecordsStore::CheckWritable(const QString& level) {
    CheckLevelKeyWritable(LevelKey(level));
}

RecordsStored RegistryRecordsStore::Offer(const QString& level, const RecordOffer& offer) {
    return StoreLevelRecords(LevelKey(level), offer);
}

// It returns an empty text when the records were deleted or there was nothing to delete; otherwise
// it returns the reason to show.
QString RegistryRecordsStore::DeleteAll() {
    QString refusal;
    try {
        auto registry = std::make_unique<TRegistry>();
        registry->SetRootKey(HKEY_LOCAL_MACHINE);
        const QString product = QString::fromLatin1(RecordsKeyPath);
        // Deleted and checked under the write lock, so what is reported is what the store
        // keeps. No store at all: nothing to delete.
        if (registry->BeginWrite(false)) {
            const bool deleted = registry->DeleteKey(product);
            // A failed delete matters only if the key is still there. A denied or success code
            // gives the permission refusal; any other code gives the store's unusable-for-writing
            // message.
            if (!deleted && registry->KeyFound(product)) {
                const reg::LONG why = registry->LastError();
                if (why == reg::ERROR_ACCESS_DENIED || why == reg::ERROR_SUCCESS)
                    refusal = QStringLiteral("Il sistema non ha permesso di eliminarli.");
                else
                    refusal = EStoreUnavailable(registry->StoreFile(), why, true).Message();
            } else {
                // The delete is committed only when the key is gone or was never there.
                registry->Commit();
            }
        }
        registry.reset();
    } catch (const Exception& e) {
        // Any Exception, including the store being unavailable, becomes the returned refusal.
        refusal = e.Message();
    }
    return refusal;
}

// By default, Seam makes the registry-backed records store.
template <> std::unique_ptr<RecordsStore> Seam<RecordsStore>::makeDefault() {
    return std::make_unique<RegistryRecordsStore>();
}
