// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the test toolkit that differ on Windows: a file's "mode" is its
// read-only, hidden and system attributes.
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace testsupport {

int modeOf(const QString& path, bool) {
    const DWORD attributes =
        GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return -1;
    return int(attributes &
               (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

FolderSnapshot FolderSnapshot::of(const QString& folder) {
    FolderSnapshot snapshot;
    snapshot.names = listing(folder);
    for (const QString& name : snapshot.names) {
        const QString path = QDir(folder).filePath(name);
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink()) {
            snapshot.contents.insert(name, readBytes(path));
            snapshot.modes.insert(name, modeOf(path));
        }
    }
    return snapshot;
}

} // namespace testsupport
