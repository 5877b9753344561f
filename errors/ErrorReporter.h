// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/ErrorMessages.h"
#include "platform/Integer.h"

namespace errors {

// Shows the message in its box and ends the program (status 1), however the
// box is closed. Never returns.
[[noreturn]] void control_errores(const platform::Integer& number);

// Where control_errores reports: its box, or, for a run without a display,
// standard error as "frasalinda: error <number>: <message>", its lines as
// lines. The box unless set.
enum class ReportTo { Box, StandardError };
void setReportTo(ReportTo where);

// True from the moment a report opens its box until the program ends: the
// program's timer and every handler of its windows hold still meanwhile (a
// screen reader's press reaches a button the modal box covers).
bool reportOpen();

} // namespace errors
