// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

namespace platform {

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past
// U+10FFFF and no sequence cut short.
bool isValidUtf8(QByteArrayView bytes);

} // namespace platform
