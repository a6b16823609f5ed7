// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "FormatFixed.h"
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// The figures read the same in every locale: the digits come from std::to_chars, which knows
// neither LC_NUMERIC nor Qt's default locale, where printf would write a comma in an Italian
// session.
std::string scientific(long double mag, int decimals) {
    char buf[128];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, decimals);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Splits "d.ddde+XX" into its digits before the "e" and its exponent.
std::string mantissa(const std::string& s, int& exp10) {
    const auto e = s.find('e');
    const char* first = s.data() + e + 1;
    if (*first == '+')
        ++first;
    exp10 = 0;
    std::from_chars(first, s.data() + s.size(), exp10);
    return s.substr(0, e);
}

// Exact decimal text of mag with ndigits significant digits, written out in full ("123.4500").
std::string significantDigits(long double mag, int ndigits) {
    int exp10 = 0;
    std::string digits;
    for (char c : mantissa(scientific(mag, ndigits - 1), exp10))
        if (c != '.')
            digits += c;
    // digits = d0 d1 d2 ..., value = d0.d1d2... * 10^exp10
    int intLen = exp10 + 1;
    if (intLen <= 0)
        return "0." + std::string(-intLen, '0') + digits;
    if (intLen >= static_cast<int>(digits.size()))
        return digits + std::string(intLen - digits.size(), '0') + ".0";
    return digits.substr(0, intLen) + "." + digits.substr(intLen);
}

// Decimal text of mag rounded to 17 decimals, the larger magnitudes first brought below 16.
std::string seventeenDecimals(long double mag) {
    if (mag < 16.0L) {
        char buf[64];
        const auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, 17);
        return ec == std::errc() ? std::string(buf, end) : std::string("0");
    }
    const std::string probe = scientific(mag, 20);
    // Leading digits below 1.6 scale into [10, 16): two digits before the point.
    bool twoIntDigits = (probe[0] == '1' && probe[2] < '6');
    return significantDigits(mag, (twoIntDigits ? 2 : 1) + 17);
}

// Cuts after the second decimal and rounds by the first dropped digit alone.
std::string cutTwoDecimals(const std::string& text) {
    auto point = text.find('.');
    std::string intPart = text.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : text.substr(point + 1);
    frac.resize(3, '0');
    std::string kept = intPart + frac.substr(0, 2);
    if (frac[2] >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    std::string whole = kept.substr(0, kept.size() - 2);
    auto nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
    return whole + "." + kept.substr(kept.size() - 2);
}

std::string exponentForm(bool negative, long double mag) {
    int exp10 = 0;
    const std::string digits = mantissa(scientific(mag, 1), exp10);
    std::string exponent = std::to_string(std::abs(exp10)); // digits only, no locale
    exponent.insert(0, exponent.size() < 4 ? 4 - exponent.size() : 0, '0');
    return (negative ? "-" : " ") + digits + "E" + (exp10 < 0 ? "-" : "+") + exponent;
}

} // namespace

QString FormatFixed(long double value, int width) {
    std::string text;
    if (std::isnan(value)) {
        text = "Nan";
    } else if (std::isinf(value)) {
        text = value > 0 ? "+Inf" : "-Inf";
    } else {
        bool negative = std::signbit(value);
        long double mag = std::fabs(value);
        if (mag >= std::ldexp(1.0L, 120))
            text = exponentForm(negative, mag);
        else
            text = (negative ? "-" : "") + cutTwoDecimals(seventeenDecimals(mag));
    }
    QString result = QString::fromLatin1(text.c_str());
    if (result.size() < width)
        result = QString(width - result.size(), QLatin1Char(' ')) + result;
    return result;
}

int32_t RoundToEven(long double value) {
    return static_cast<int32_t>(std::nearbyint(value)); // default rounding mode: ties to even
}
