// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QString>
#include <cstdint>

// Text to 32-bit signed integer: optional leading blanks, an optional "+" or "-", then decimal
// digits; without a sign, "$", "x", "X", "0x" or "0X" introduces hexadecimal digits instead
// (after a sign these prefixes are invalid characters). Hexadecimal digits give a non-negative
// value, so "$80000000" and above are out of range like "2147483648": the number never wraps
// to a negative one. Empty text, any other character (trailing blanks and line ends included)
// or a value outside the range raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const QString& text);
