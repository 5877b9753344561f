// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CurrentFolder.h"

namespace platform {

// Windows names folders in UTF-16, which a QString holds whole.
QString currentFolderShown() {
    return currentFolder();
}

} // namespace platform
