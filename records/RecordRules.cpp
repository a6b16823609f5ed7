// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "RecordRules.h"
#include "StoreFormat.h"
#include <cmath>

// The level must match one of the record level names exactly, case included, so "easy" is not a
// record level.
bool IsRecordLevel(std::string_view level) {
    for (const char* name : kRecordLevelNames)
        if (level == name)
            return true;
    return false;
}

// An absent value reads as none, as does any value DwordOf rejects. For example, a REG_DWORD
// holding the bytes 38 01 reads as 56 + 1·256 = 312.
std::optional<int32_t> SpeedOf(const StoredValue& value) {
    return value.present ? reg::DwordOf(value.type, value.data) : std::nullopt;
}

// A stored -1.0 or a NaN passes DoubleOf but fails RateCounts, so it reads as none, just as an
// absent value would.
std::optional<double> RateOf(const StoredValue& value) {
    const std::optional<double> rate =
        value.present ? reg::DoubleOf(value.type, value.data) : std::nullopt;
    return rate && RateCounts(*rate) ? rate : std::nullopt;
}

bool RateCounts(long double rate) {
    return !std::isnan(rate) && rate >= 0;
}

bool HolderReadable(const StoredValue& value) {
    return value.present &&
           (value.data.empty() || value.type == reg::REG_SZ || value.type == reg::REG_EXPAND_SZ);
}

StoredValue SpeedValue(int32_t speed) {
    return {true, reg::REG_DWORD, reg::DwordBytes(speed)};
}

StoredValue RateValue(double rate) {
    return {true, reg::REG_BINARY, reg::DoubleBytes(rate)};
}

StoredValue HolderValue(const std::string& ansi) {
    return {true, reg::REG_SZ, ansi + '\0'};
}

// Suppose the stored speed is 300 and the offer flags 312: speedStored is set, and both the figure
// and its holder are written. If the speed is not flagged and there is no readable stored speed,
// the test's figure is written with an empty holder. If the stored speed is kept but its holder is
// unreadable, only an empty holder is written. Equal speeds never beat, because the comparison is
// strict.
OfferPlan PlanOffer(const LevelValues& now, const OfferFigures& offer) {
    const std::optional<int32_t> speed = SpeedOf(now.speed);
    const std::optional<double> rate = RateOf(now.rate);
    OfferPlan plan;
    plan.speedStored = offer.speed && (!speed || offer.speedValue > *speed);
    plan.rateStored = offer.rate && (!rate || offer.rateValue < *rate);
    if (plan.speedStored || !speed) {
        plan.speed = SpeedValue(offer.speedValue);
        plan.speedHolder = HolderValue(plan.speedStored ? offer.speedHolder : std::string());
    } else if (!HolderReadable(now.speedHolder)) {
        plan.speedHolder = HolderValue({});
    }
    if (plan.rateStored || !rate) {
        // The offer's long double is narrowed to the eight-byte double the store keeps.
        plan.rate = RateValue(static_cast<double>(offer.rateValue));
        plan.rateHolder = HolderValue(plan.rateStored ? offer.rateHolder : std::string());
    } else if (!HolderReadable(now.rateHolder)) {
        plan.rateHolder = HolderValue({});
    }
    return plan;
}

// Each PlannedWrite refers into the plan's optionals, so the plan must outlive the returned
// vector. Empty optionals are skipped, and the order stays speed, speed holder, rate, rate holder.
std::vector<PlannedWrite> PlannedWrites(const OfferPlan& plan) {
    std::vector<PlannedWrite> writes;
    for (const auto& [name, value] :
         {std::pair{kSpeedValue, &plan.speed}, std::pair{kSpeedHolderValue, &plan.speedHolder},
          std::pair{kRateValue, &plan.rate}, std::pair{kRateHolderValue, &plan.rateHolder}})
        if (*value)
            writes.push_back({name, **value});
    return writes;
}
