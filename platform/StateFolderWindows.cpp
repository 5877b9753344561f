// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StateFolder.h"

#include <QFileInfo>

namespace platform {

QString stateFolder() {
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty())
        return {};
    return local + QStringLiteral("\\Frasalinda");
}

QString folderIdentity(const QString& folder) {
    // Windows names files in any case.
    return QFileInfo(folder).canonicalFilePath().toLower();
}

} // namespace platform
