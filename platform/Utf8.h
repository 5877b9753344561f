// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

namespace platform {

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past
// U+10FFFF and no sequence cut short.
bool isValidUtf8(QByteArrayView bytes);

// Bytes shown as text, a path in a message: as they are where they are UTF-8,
// each other byte as \xNN, so that a name the terminal cannot show still
// tells which file it is.
QString escapedUtf8(QByteArrayView bytes);

} // namespace platform
