// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReplacement.h"

#include "platform/FileErrors.h"
#include "platform/RuntimeError.h"

namespace platform {

// The same on every system; the rest of the class is in FileReplacement<System>.cpp.
FileReplacement::~FileReplacement() {
    discard();
}

void FileReplacement::fail(int systemError, const QByteArray& path) {
    const int number = errorNumberFor(systemError, path);
    discard();
    throw RuntimeError(number);
}

} // namespace platform
