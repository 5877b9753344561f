// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Where the program keeps what it remembers for itself, never in the data
// folder, which is the user's: the user's state folder and a folder of ours
// in it. Empty when the system names none. Each system has its own file.
QString stateFolder();

// What tells one data folder from another: the same folder by any of its
// paths (through a symbolic link, on Windows in any case) gives the same
// text. Empty when the folder has no real path.
QString folderIdentity(const QString& folder);

} // namespace platform
