// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The folder the program's files live in: the process's working directory,
// with the system's own separators.
QString currentFolder();

// The same folder for a message: on POSIX systems its name's bytes as they
// are where they are UTF-8 and each other byte as \xNN, so that a name that
// is no UTF-8 still tells which folder it is.
QString currentFolderShown();

} // namespace platform
