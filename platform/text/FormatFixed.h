// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QString>
#include <cstdint>

// A real as text with exactly two decimals, padded with spaces in front up to width.
QString FormatFixed(long double value, int width);

// Rounds to the nearest integer, halfway cases to the even neighbour.
int32_t RoundToEven(long double value);
