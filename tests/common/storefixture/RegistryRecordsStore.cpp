// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "RegistryRecordsStore.h"
#include "Registry.h"
#include "WriterRecordsStore.h"
#include <memory>

using namespace reg;

namespace {

QString name(const char* value) {
    return QString::fromLatin1(value);
}

// The current key's four values as stored; one that cannot be fetched reads as absent.
LevelValues ValuesOf(TRegistry& registry) {
    auto stored = [&](const char* value) {
        StoredValue v;
        QByteArray data;
        v.present = registry.ReadRaw(name(value), v.type, data);
        v.data = data.toStdString();
        return v;
    };
    return {stored(kSpeedValue), stored(kRateValue), stored(kSpeedHolderValue),
            stored(kRateHolderValue)};
}

} // namespace

void CheckLevelKeyWritable(const QString& levelKey) {
    if (!MayCreateKeys(HKEY_LOCAL_MACHINE))
        throw ERegistryException(QStringLiteral("Failed to create key ") + levelKey);
}

RecordsStored StoreLevelRecords(const QString& levelKey, const RecordOffer& offer) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const QString refused = QStringLiteral("Failed to create key ") + levelKey;
    try {
        registry.BeginWrite(true);
    } catch (const EStoreUnavailable& e) {
        if (e.Code() == ERROR_ACCESS_DENIED)
            throw ERegistryException(refused);
        throw;
    }
    if (!registry.OpenKey(levelKey, true)) {
        if (IsStoreWide(registry.LastError()))
            throw StoreUnavailable(registry.StoreFile(), registry.LastError(), true);
        throw ERegistryException(refused);
    }

    // Read under the write lock: what is compared here is what the writes replace.
    const OfferPlan plan = PlanOffer(ValuesOf(registry), FiguresOf(offer));
    for (const PlannedWrite& write : PlannedWrites(plan))
        registry.WriteRaw(name(write.name), write.value.type,
                          QByteArray::fromStdString(write.value.data));
    registry.Commit();
    return {plan.speedStored, plan.rateStored};
}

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
            if (store && registry.KeyFound(key)) {
                registry.OpenKey(key, false);
                records = RecordsOf(ValuesOf(registry));
                registry.CloseKey();
            }
            read.levels << records;
        }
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
            if (!deleted && registry->KeyFound(product)) {
                const reg::LONG why = registry->LastError();
                if (why == reg::ERROR_ACCESS_DENIED || why == reg::ERROR_SUCCESS)
                    refusal = QStringLiteral("Il sistema non ha permesso di eliminarli.");
                else
                    refusal = StoreUnavailable(registry->StoreFile(), why, true).Message();
            } else {
                registry->Commit();
            }
        }
        registry.reset();
    } catch (const Exception& e) {
        refusal = e.Message();
    }
    return refusal;
}
