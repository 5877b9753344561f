// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/InterfaceFont.h"

namespace platform {

// fontconfig's alias: the desktop's own sans-serif face.
QString interfaceFontFamily() {
    return QStringLiteral("Sans Serif");
}

} // namespace platform
