// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The folder the program's files live in: the process's working directory,
// with the system's own separators.
QString currentFolder();

} // namespace platform
