// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace platform {

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

} // namespace

QByteArray nativePath(const QString& path) {
    // The data folder is the working directory, whatever its name holds (a
    // backslash, bytes that are no UTF-8): a path made from its name is taken
    // from the directory itself, and only what follows it is a name to join.
    const QString here = QDir::currentPath();
    QStringView rest(path);
    const bool inHere = !here.isEmpty() && path.startsWith(here) &&
                        (path.size() == here.size() || isSeparator(path[here.size()]));
    if (inHere) {
        rest = rest.sliced(here.size());
        while (!rest.isEmpty() && isSeparator(rest.front()))
            rest = rest.sliced(1);
        if (rest.isEmpty())
            return QByteArrayLiteral(".");
    }
    QString unix = rest.toString();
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
