// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "RecordRules.h"
#include "HiveFormat.h"
#include <bit>
#include <cstring>

bool IsRecordLevel(std::string_view level) {
    for (const char* name : kRecordLevelNames)
        if (level == name)
            return true;
    return false;
}

std::optional<int32_t> SpeedOf(const StoredValue& value) {
    if (!value.present || value.type != reg::REG_DWORD || value.data.size() > 4)
        return std::nullopt;
    uint32_t bits = 0;
    for (size_t i = 0; i < value.data.size(); ++i)
        bits |= uint32_t(uint8_t(value.data[i])) << (8 * i);
    return std::bit_cast<int32_t>(bits);
}

std::optional<double> RateOf(const StoredValue& value) {
    if (!value.present || value.type != reg::REG_BINARY || value.data.size() != 8)
        return std::nullopt;
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits |= uint64_t(uint8_t(value.data[i])) << (8 * i);
    return std::bit_cast<double>(bits);
}

bool HolderReadable(const StoredValue& value) {
    return value.present &&
           (value.data.empty() || value.type == reg::REG_SZ || value.type == reg::REG_EXPAND_SZ);
}

StoredValue SpeedValue(int32_t speed) {
    const auto bits = std::bit_cast<uint32_t>(speed);
    std::string data(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        data[i] = char(uint8_t(bits >> (8 * i)));
    return {true, reg::REG_DWORD, data};
}

StoredValue RateValue(double rate) {
    const auto bits = std::bit_cast<uint64_t>(rate);
    std::string data(8, '\0');
    for (size_t i = 0; i < 8; ++i)
        data[i] = char(uint8_t(bits >> (8 * i)));
    return {true, reg::REG_BINARY, data};
}

StoredValue HolderValue(const std::string& ansi) {
    return {true, reg::REG_SZ, ansi + '\0'};
}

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
        plan.rate = RateValue(static_cast<double>(offer.rateValue));
        plan.rateHolder = HolderValue(plan.rateStored ? offer.rateHolder : std::string());
    } else if (!HolderReadable(now.rateHolder)) {
        plan.rateHolder = HolderValue({});
    }
    return plan;
}

std::vector<PlannedWrite> PlannedWrites(const OfferPlan& plan) {
    std::vector<PlannedWrite> writes;
    for (const auto& [name, value] :
         {std::pair{kSpeedValue, &plan.speed}, std::pair{kSpeedHolderValue, &plan.speedHolder},
          std::pair{kRateValue, &plan.rate}, std::pair{kRateHolderValue, &plan.rateHolder}})
        if (*value)
            writes.push_back({name, **value});
    return writes;
}
