// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/InterfaceFont.h"

namespace platform {

// Windows' dialog face at 8 points (what "MS Shell Dlg 2" stands for), on
// every Windows since 2000 and in Wine; Windows has no "Sans Serif" alias.
QString interfaceFontFamily() {
    return QStringLiteral("Tahoma");
}

} // namespace platform
