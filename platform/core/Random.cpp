// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Random.h"
#include <chrono>
#include <random>

namespace {
// Draws come from a Mersenne Twister engine that Randomize reseeds from the system clock.
class TimeSeededRandom : public RandomSource {
public:
    void Randomize() override {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        // The seed is the clock's count of microseconds, so two reseeds within one microsecond
        // repeat the same sequence.
        engine_.seed(static_cast<std::mt19937::result_type>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    int32_t Random(int32_t range) override {
        // A range of 0 or below would give the distribution the bounds 0 and -1, so 0 is returned
        // without a draw.
        if (range <= 0)
            return 0;
        return std::uniform_int_distribution<int32_t>(0, range - 1)(engine_);
    }

private:
    // Default-seeded until Randomize runs, so it yields the same sequence on every run.
    std::mt19937 engine_;
};
} // namespace

template <> std::unique_ptr<RandomSource> Seam<RandomSource>::makeDefault() {
    return std::make_unique<TimeSeededRandom>();
}
