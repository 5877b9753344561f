// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"

#include <QString>

namespace platform {

// The decimal number at the start of the text, as the run time reads numbers
// typed by people: leading blanks skipped, empty or non-numeric text is 0.
double textToNumber(const QString& text);

// The nearest Integer (halves go to the even neighbour); error 6 outside the range.
Integer numberToInteger(double value);

// Decimal digits, a minus sign when negative, no blank, no leading zeros.
QString numberToText(long long value);

} // namespace platform
