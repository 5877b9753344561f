// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StateFolder.h"

#include <QFileInfo>

namespace platform {

QString stateFolder() {
    // The base directory rules ignore an unset, empty or relative XDG_STATE_HOME.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.startsWith(QLatin1Char('/')))
        return state + QStringLiteral("/frasalinda");
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return {};
    return home + QStringLiteral("/.local/state/frasalinda");
}

QString folderIdentity(const QString& folder) {
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace platform
