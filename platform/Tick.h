#pragma once
#include "Seam.h"
#include <cstdint>

// Millisecond tick counter: unsigned 32 bits, wrapping at 2^32 like the system counter.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t GetTickCount() = 0;
};

template <> std::unique_ptr<TickSource> Seam<TickSource>::makeDefault();

inline uint32_t GetTickCount() { return Seam<TickSource>::get().GetTickCount(); }

// Test clock: time moves only when told to.
class FakeTick : public TickSource {
public:
    explicit FakeTick(uint32_t start = 0) : now(start) {}
    uint32_t GetTickCount() override { return now; }
    void advance(uint32_t ms) { now += ms; }
    uint32_t now;
};
