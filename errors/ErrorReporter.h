#pragma once

#include "platform/Integer.h"

#include <QString>

namespace errors {

inline const QString ErrorTitle = QStringLiteral("Control de errores de Ve-LoRu");

// The Spanish message for a run-time error number; two-line messages are
// joined by CR LF.
QString messageFor(platform::Integer number);

// Shows the message in its box and ends the program (status 1), however the
// box is closed. Never returns.
[[noreturn]] void control_errores(const platform::Integer& number);

// True from the moment a report opens its box until the program ends: the
// program's timer holds still meanwhile.
bool reportOpen();

} // namespace errors
