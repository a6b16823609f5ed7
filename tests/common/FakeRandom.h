// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Random.h"
#include <cstdint>
#include <functional>

// Test randomness: answers from a function, counts reseeds.
class FakeRandom : public RandomSource {
public:
    void Randomize() override { ++seeds; }
    int32_t Random(int32_t range) override { return pick ? pick(range) : 0; }
    std::function<int32_t(int32_t)> pick;
    int seeds = 0;
};
