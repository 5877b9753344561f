// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/TrayItemTitle.h"

namespace platform {

// The taskbar's notification area shows the tooltip and nothing else.
void titleTrayItem(const QString&) {}

} // namespace platform
