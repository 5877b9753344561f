// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

namespace platform {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool hasDrive(const QByteArray& path) {
    return path.size() >= 2 && path[1] == ':';
}

} // namespace

// UTF-8 with backslashes; the Windows files turn it into the wide path the system takes.
QByteArray nativePath(const QString& path) {
    QString windows = path;
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return windows.toUtf8();
}

QByteArray folderOf(const QByteArray& path) {
    qsizetype end = path.size();
    while (end > 1 && isSeparator(path[end - 1])) // "a\b\" names the folder a\b
        --end;
    qsizetype separator = end - 1;
    while (separator >= 0 && !isSeparator(path[separator]))
        --separator;
    if (separator < 0) // "C:name" lies in drive C's current folder
        return hasDrive(path) ? path.left(2) : QByteArrayLiteral(".");
    qsizetype folderEnd = separator;
    while (folderEnd > 0 && isSeparator(path[folderEnd - 1])) // doubled separators
        --folderEnd;
    if (folderEnd == 0)
        return path.left(1); // the root of the current drive
    if (folderEnd == 2 && hasDrive(path))
        return path.left(3); // "C:\"
    return path.left(folderEnd);
}

} // namespace platform
