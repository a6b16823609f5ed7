// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// A level's records put into the user's own copy (VELOTIP_REGISTRY) the way a finished test
// puts them: offered to the writer, which stores them as the first records of the level.
#include "WriterRecordsStore.h"
#include <QTest>

inline void offerWhole(const QString& level, int32_t speed, double rate, const QString& speedHolder,
                       const QString& rateHolder) {
    const RecordOffer offer{true, speed, speedHolder, true, rate, rateHolder};
    const RecordsStored stored =
        WriterRecordsStore::OwnCopy(qEnvironmentVariable("VELOTIP_REGISTRY"))->Offer(level, offer);
    QVERIFY2(stored.speed && stored.rate, "the level held records already");
}
