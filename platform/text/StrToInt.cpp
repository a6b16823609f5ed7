// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "StrToInt.h"
#include "Exceptions.h"

namespace {
// Letters a-f and A-F are read in any base, but v < base turns them into -1 in base 10. Any other
// character also gives -1.
int digitValue(QChar c, int base) {
    char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    return v < base ? v : -1;
}
} // namespace

int32_t StrToInt(const QString& text) {
    auto fail = [&text]() -> int32_t {
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    bool sign = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        sign = true;
        ++i;
    }

    int base = 10;
    // Hexadecimal prefixes are looked for only without a sign, so in "-$10" the "$" fails as a
    // non-digit.
    if (!sign && i < n) {
        if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X') {
            base = 16;
            ++i;
        } else if (text[i] == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            base = 16;
            i += 2;
        }
    }

    // Reached when nothing follows the blanks, sign or prefix: "", "  ", "-" and "0x" all fail
    // here.
    if (i == n)
        return fail();
    // The magnitude of INT32_MIN is the largest a negative number may reach.
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
    int64_t value = 0;
    for (; i < n; ++i) {
        int d = digitValue(text[i], base);
        if (d < 0)
            return fail();
        value = value * base + d;
        // Checked after each digit, so value stays far inside int64. "-2147483648" reaches exactly
        // 2147483648 and passes, while "2147483648" exceeds the positive limit and fails.
        if (value > limit)
            return fail();
    }
    return static_cast<int32_t>(negative ? -value : value);
}
