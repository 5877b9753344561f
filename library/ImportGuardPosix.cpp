// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ImportGuard.h"

#include "library/FileFailure.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace library {

namespace {

std::optional<QByteArray> realPath(const QByteArray& path) {
    char real[PATH_MAX];
    // Empty when the path does not exist or cannot be resolved.
    if (!::realpath(path.constData(), real))
        return std::nullopt;
    return QByteArray(real);
}

} // namespace

std::optional<QByteArray> otherUsersFolder(const QByteArray& folder) {
    if (::geteuid() != 0)
        return std::nullopt;
    QByteArray path = folder;
    struct stat info {};
    // Climbs until something exists, for example "/home/u/a/b" missing gives the owner of
    // "/home/u/a"; when folderOf no longer changes the path, the top was reached and nothing is
    // reported.
    while (::stat(path.constData(), &info) != 0) {
        const QByteArray up = platform::folderOf(path);
        if (up == path)
            return std::nullopt;
        path = up;
    }
    // A folder root owns is no other user's.
    if (info.st_uid == 0)
        return std::nullopt;
    if (const passwd* user = ::getpwuid(info.st_uid))
        return QByteArray(user->pw_name);
    // An owner with no account entry is named by number.
    return "uid " + QByteArray::number(static_cast<qulonglong>(info.st_uid));
}

std::optional<QByteArray> linkOutOf(const QByteArray& path, const QByteArray& folder) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    const std::optional<QByteArray> base = realPath(folder);
    // The last link's file, found by hand: a dangling link has no real path.
    QByteArray current = path;
    // Forty hops bound a loop of links; the path reached after them is the one judged.
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), link.data(), link.size());
        // A link that cannot be read is reported as leading outside, under its own path.
        if (length < 0)
            return current;
        link.truncate(length);
        // A relative target counts from the folder holding the link.
        current = link.startsWith('/') ? link : platform::folderOf(current) + '/' + link;
    }
    const qsizetype slash = current.lastIndexOf('/');
    // Only the folder is resolved, since a dangling link's file does not exist; when either folder
    // cannot be resolved, the path counts as outside.
    const std::optional<QByteArray> where = realPath(platform::folderOf(current));
    if (!base || !where)
        return current;
    const QByteArray final = *where + '/' + current.mid(slash + 1);
    // The trailing slash keeps "/d2/x" from passing as inside "/d": it must start with "/d/".
    const QByteArray inside = base->endsWith('/') ? *base : *base + '/';
    if (final.startsWith(inside))
        return std::nullopt;
    return final;
}

ImportLock::ImportLock(const QByteArray& folder, const std::function<void()>& onWait) {
    fd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        throw FileFailure{FileFailure::Doing::Writing, folder,
                          platform::errorNumberFor(errno, folder)};
    // Tried without blocking first, so onWait is called only when another holder actually has the
    // lock.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return;
    if (errno == EWOULDBLOCK)
        onWait();
    // EINTR only retries; any other error closes the descriptor here, since the destructor does
    // not run for a constructor that throws.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd_);
        throw FileFailure{FileFailure::Doing::Writing, folder,
                          platform::errorNumberFor(error, folder)};
    }
}

// Closing the descriptor releases the flock.
ImportLock::~ImportLock() {
    ::close(fd_);
}

} // namespace library
