// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include <QFile>

namespace platform {

QByteArray nativePath(const QString& path) {
    QString unix = path;
    unix.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFile::encodeName(unix);
}

QByteArray folderOf(const QByteArray& path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == '/') // "a/b/" names the folder a/b
        --end;
    const qsizetype slash = path.lastIndexOf('/', end - 1);
    if (slash < 0)
        return QByteArrayLiteral(".");
    qsizetype folderEnd = slash;
    while (folderEnd > 0 && path[folderEnd - 1] == '/') // doubled separators
        --folderEnd;
    return folderEnd == 0 ? QByteArrayLiteral("/") : path.left(folderEnd);
}

} // namespace platform
