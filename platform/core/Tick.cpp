// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Tick.h"
#include <chrono>

namespace {
class SteadyTick : public TickSource {
public:
    uint32_t GetTickCount() override {
        using namespace std::chrono;
        auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return static_cast<uint32_t>(static_cast<uint64_t>(ms)); // keeps the low 32 bits
    }
};
} // namespace

template <> std::unique_ptr<TickSource> Seam<TickSource>::makeDefault() {
    return std::make_unique<SteadyTick>();
}
