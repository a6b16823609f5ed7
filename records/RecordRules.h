// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// What a level's records are in the store and what beats what, free of Qt: the program and
// the records writer decide alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the records are kept; one subkey per level, four values each.
inline constexpr const char* RecordsKeyPath = "Software\\Brellinwork\\Velotip";
inline constexpr const char* kSpeedValue = "Record";      // REG_DWORD, characters a minute
inline constexpr const char* kRateValue = "RateError";    // 8-byte double, percent
inline constexpr const char* kSpeedHolderValue = "Vname"; // the speed record's holder
inline constexpr const char* kRateHolderValue = "Ename";  // the error record's holder

// The level names, as a test's sentence count chooses them.
inline constexpr const char* kRecordLevelNames[] = {"Easy", "Medium", "Hard"};
bool IsRecordLevel(std::string_view level);

// One value of a level's key as stored: its type and bytes, or absent.
struct StoredValue {
    bool present = false;
    uint32_t type = 0;
    std::string data;
    bool operator==(const StoredValue&) const = default;
};

// A level key's four values.
struct LevelValues {
    StoredValue speed, rate, speedHolder, rateHolder;
};

// The readings the comparison relies on: a speed is a REG_DWORD of at most four bytes
// (little-endian, shorter ones zero-filled), a rate a REG_BINARY of eight (a double).
std::optional<int32_t> SpeedOf(const StoredValue& value);
// A rate that no test could beat (below zero) or that is not a number reads as none: the level
// then has no error record, and any test's rate beats it.
std::optional<double> RateOf(const StoredValue& value);
bool RateCounts(long double rate);
// A holder's name that reads as text: present, and empty or of a text type.
bool HolderReadable(const StoredValue& value);

StoredValue SpeedValue(int32_t speed);
StoredValue RateValue(double rate);
// Windows-1252 bytes, stored with one NUL after them.
StoredValue HolderValue(const std::string& ansi);

// What a finished test offers: each pair that beat the records loaded before the test, with
// its holder's name in Windows-1252, and the test's figures in any case.
struct OfferFigures {
    bool speed = false;
    int32_t speedValue = 0;
    std::string speedHolder;
    bool rate = false;
    long double rateValue = 0;
    std::string rateHolder;
    bool operator==(const OfferFigures&) const = default;
};

// The writes that store an offer over what the level holds now: each offered pair only when
// it still beats the stored one (the rate in extended precision against the stored double),
// and a missing or unreadable value filled from the test's own figures with an empty holder,
// so the level always ends with all four values. A value left empty is not written.
struct OfferPlan {
    bool speedStored = false;
    bool rateStored = false;
    std::optional<StoredValue> speed, rate, speedHolder, rateHolder;
};
OfferPlan PlanOffer(const LevelValues& now, const OfferFigures& offer);

// The plan's writes in the order they are made, each pair's value before its holder.
struct PlannedWrite {
    const char* name;
    const StoredValue& value;
};
std::vector<PlannedWrite> PlannedWrites(const OfferPlan& plan);
