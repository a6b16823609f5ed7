#pragma once
#include "Seam.h"
#include <cstdint>
#include <functional>

// Pseudo-random draws: reseeded from the time of day, then uniform over [0, range).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Randomize() = 0;
    virtual int32_t Random(int32_t range) = 0;
};

template <> std::unique_ptr<RandomSource> Seam<RandomSource>::makeDefault();

// Test randomness: answers from a function, counts reseeds.
class FakeRandom : public RandomSource {
public:
    void Randomize() override { ++seeds; }
    int32_t Random(int32_t range) override { return pick ? pick(range) : 0; }
    std::function<int32_t(int32_t)> pick;
    int seeds = 0;
};
