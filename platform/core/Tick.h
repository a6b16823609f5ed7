// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Seam.h"
#include <cstdint>

// Millisecond tick counter: unsigned 32 bits, wrapping round to 0 after 2^32 - 1.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t GetTickCount() = 0;
};

template <> std::unique_ptr<TickSource> Seam<TickSource>::makeDefault();

inline uint32_t GetTickCount() {
    return Seam<TickSource>::get().GetTickCount();
}
