// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Numbers.h"

#include <cmath>

namespace platform {

// Takes the longest prefix shaped as sign, digits, optional point and digits, then an exponent,
// and converts only that: "  -3.5e2x" gives -350.
double textToNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    // isDigit also accepts digits of other scripts; the code-unit test keeps ASCII 0-9 only.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    // A sign or point alone, as "-" or ".", has no digits and gives 0.
    if (!digits)
        return 0.0;
    qsizetype end = i;
    // An exponent counts only with a digit after it, so "12e" and "12e+" both read as 12.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            while (j < n && text[j].isDigit() && text[j].unicode() < 128)
                ++j;
            end = j;
        }
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    return ok ? value : 0.0;
}

Integer numberToInteger(double value) {
    // NaN fails every comparison and would pass the range test, so non-finite values are refused
    // first; 32767.5 rounds to 32768 and overflows.
    if (!std::isfinite(value))
        throw RuntimeError(Overflow);
    const double rounded = std::nearbyint(value); // default rounding: ties to even
    if (rounded < -32768.0 || rounded > 32767.0)
        throw RuntimeError(Overflow);
    return Integer(static_cast<long long>(rounded));
}

QString numberToText(long long value) {
    return QString::number(value);
}

} // namespace platform
