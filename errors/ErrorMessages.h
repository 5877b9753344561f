// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Integer.h"

#include <QString>

namespace errors {

inline const QString ErrorTitle = QStringLiteral("Control de errores de Ve-LoRu");

// The Spanish message for a run-time error number; two-line messages are
// joined by CR LF.
QString messageFor(platform::Integer number);

} // namespace errors
