// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "LevelRecords.h"
#include "AnsiText.h"
#include "StoreErrors.h"

namespace {

// One value's reading, or why there is none.
template <class T, class Decode>
RecordValue<T> Reading(const char* name, const StoredValue& value, Decode decode) {
    RecordValue<T> reading;
    try {
        reading.value = decode(QString::fromLatin1(name), value.present, value.type,
                               QByteArray::fromStdString(value.data));
    } catch (const ERegistryException& e) {
        reading.problem = e.Message();
    }
    return reading;
}

} // namespace

OfferFigures FiguresOf(const RecordOffer& offer) {
    OfferFigures figures;
    figures.speed = offer.speed;
    figures.speedValue = offer.speedValue;
    figures.speedHolder = StringToAnsi(offer.speedHolder).toStdString();
    figures.rate = offer.rate;
    figures.rateValue = offer.rateValue;
    figures.rateHolder = StringToAnsi(offer.rateHolder).toStdString();
    return figures;
}

LevelRecords RecordsOf(const LevelValues& values) {
    LevelRecords records;
    records.found = true;
    records.speed = Reading<int32_t>(kSpeedValue, values.speed, &DecodeStoredInteger);
    records.rate = Reading<long double>(kRateValue, values.rate, &DecodeStoredFloat);
    records.speedHolder =
        Reading<QString>(kSpeedHolderValue, values.speedHolder, &DecodeStoredString);
    records.rateHolder = Reading<QString>(kRateHolderValue, values.rateHolder, &DecodeStoredString);
    // A rate no test can beat is no record, without a problem: the pair is shown as empty and
    // the next test's rate takes its place.
    if (records.rate.value && !RateCounts(*records.rate.value)) {
        records.rate = {};
        records.rateHolder = {};
    }
    return records;
}
