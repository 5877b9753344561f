// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StateFolder.h"

#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <climits>
#include <cstdlib>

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
    char real[PATH_MAX];
    if (!::realpath(nativePath(folder).constData(), real))
        return {};
    const QByteArrayView bytes(real);
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // A name that is no UTF-8 keeps its bytes; the NUL in front, which no
    // path holds, keeps it apart from a UTF-8 name that reads the same.
    return QLatin1Char('\0') + escapedUtf8(bytes);
}

} // namespace platform
