// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Windows-1252 by a table of our own: bytes 80 to 9F differ from Latin-1, the
// rest are the same. The five bytes the code page leaves undefined stand for
// the C1 control characters of the same value, so every byte comes back.
QString decodeWindows1252(QByteArrayView bytes);
// A character the code page cannot hold becomes '?' (a surrogate pair, one '?').
QByteArray encodeWindows1252(QStringView text);

} // namespace platform
