// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LibraryFiles.h"

#include <sys/stat.h>

namespace library {

LibraryFiles::State LibraryFiles::stateOf(const QByteArray& path) {
    State state;
    struct stat info {};
    // lstat alone tells a link, dangling or not, from what it leads to.
    state.link = ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
    // stat follows links, so a dangling one fails here and stays Missing with link set.
    if (::stat(path.constData(), &info) != 0)
        return state;
    state.kind = S_ISREG(info.st_mode)   ? Kind::File
                 : S_ISDIR(info.st_mode) ? Kind::Folder
                                         : Kind::Other;
    // Any write bit counts, whoever it is for.
    state.writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return state;
}

} // namespace library
