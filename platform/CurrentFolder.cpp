// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CurrentFolder.h"

#include <QDir>

namespace platform {

QString currentFolder() {
    // Without a readable working directory the relative "." still names it,
    // and the file services report whatever is wrong with it.
    const QString folder = QDir::currentPath();
    return folder.isEmpty() ? QStringLiteral(".") : QDir::toNativeSeparators(folder);
}

} // namespace platform
