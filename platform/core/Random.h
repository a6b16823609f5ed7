// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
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
