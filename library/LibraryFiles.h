// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace library {

// What stands at a path, asked of the system with the path's own bytes.
class LibraryFiles {
public:
    enum class Kind { Missing, File, Folder, Other };
    struct State {
        Kind kind = Kind::Missing;
        bool link = false;     // a symbolic link, dangling or not
        bool writable = false; // some write permission bit is set
    };
    // Follows symbolic links; a dangling one is Missing with link set.
    static State stateOf(const QByteArray& path);
};

} // namespace library
