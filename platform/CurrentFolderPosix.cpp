// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CurrentFolder.h"

#include "platform/Utf8.h"

#include <climits>
#include <unistd.h>

namespace platform {

QString currentFolderShown() {
    char folder[PATH_MAX];
    // If getcwd fails, for example on a path longer than PATH_MAX, currentFolder()'s Qt-decoded
    // name stands instead.
    if (!::getcwd(folder, sizeof folder))
        return currentFolder();
    return escapedUtf8(folder);
}

} // namespace platform
