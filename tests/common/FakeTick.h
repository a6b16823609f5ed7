// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Tick.h"
#include <cstdint>

// Test clock: time moves only when told to.
class FakeTick : public TickSource {
public:
    explicit FakeTick(uint32_t start = 0) : now(start) {}
    uint32_t GetTickCount() override { return now; }
    void advance(uint32_t ms) { now += ms; }
    uint32_t now;
};
