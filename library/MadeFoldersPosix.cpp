// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/MadeFolders.h"

#include "library/FileFailure.h"
#include "platform/FileErrors.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace library {

// For "a/b/c" with only "a" present: prefixes are "a", "a/b", "a/b/c"; mkdir makes the last two,
// and made_ ends as {"a/b/c", "a/b"}.
MadeFolders::MadeFolders(const QByteArray& path) {
    // Each prefix that ends before a slash, then the whole path, from the root down.
    QList<QByteArray> prefixes;
    // Starting at 1 keeps "/" alone out of the prefixes, and a doubled slash adds no prefix:
    // "a//b" gives "a" once.
    for (qsizetype i = 1; i < path.size(); ++i)
        if (path[i] == '/' && path[i - 1] != '/')
            prefixes << path.left(i);
    prefixes << path;
    for (const QByteArray& prefix : prefixes) {
        struct stat info {};
        if (::stat(prefix.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        if (::mkdir(prefix.constData(), 0777) == 0) {
            // Deepest first, so rmdir meets each child before its parent.
            made_.prepend(prefix);
            continue;
        }
        // Built before removeMade(), whose rmdir calls can change errno.
        const FileFailure failure{FileFailure::Doing::Writing, prefix,
                                  platform::errorNumberFor(errno, prefix)};
        removeMade();
        throw failure;
    }
}

MadeFolders::~MadeFolders() {
    removeMade();
}

void MadeFolders::removeMade() noexcept {
    // Failures are ignored: a folder that has gained entries stays.
    for (const QByteArray& folder : made_)
        ::rmdir(folder.constData());
    made_.clear();
}

} // namespace library
