// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReplacement.h"

#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Off in the fuzz build only (FRASALINDA_SYNC in CMakeLists.txt).
constexpr bool SyncToDisk = FRASALINDA_SYNC;

// The file a path finally names, following symbolic links in its last part, so
// that replacing it keeps the links. A dangling link names the file it would create.
QByteArray finalTarget(const QByteArray& path) {
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), link.data(), link.size());
        if (length < 0)
            throw RuntimeError(errorNumberFor(errno, current));
        link.truncate(length);
        current = link.startsWith('/') ? link : folderOf(current) + '/' + link;
    }
    throw RuntimeError(errorNumberFor(ELOOP, path));
}

void syncFolder(const QByteArray& folder) {
    // Makes the rename itself durable; the new content is already in place, so
    // a folder that refuses to be synced is no reason to report a failure.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileReplacement::FileReplacement(const QByteArray& nativeTarget, Method method,
                                 const QByteArray& modeSource)
    : target_(finalTarget(nativeTarget)) {
    mode_t mode = 0;
    bool keepMode = false;
    bool exists = false;
    struct stat info {};
    if (::stat(target_.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            throw RuntimeError(PathFileAccessError);
        // A read-only file stays read-only even for the superuser, and a rename
        // would otherwise replace it: refuse before anything is touched.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throw RuntimeError(PermissionDenied);
        if (::access(target_.constData(), W_OK) != 0)
            throw RuntimeError(errorNumberFor(errno, target_));
        mode = info.st_mode & 07777;
        keepMode = true;
        exists = true;
    } else if (errno != ENOENT) {
        throw RuntimeError(errorNumberFor(errno, target_));
    }

    // A rename would part the other names (hard links) from the new content:
    // such a file is written in place, and so is one whose folder takes no new
    // file (a shared folder the user may write the file in, not the folder).
    if (method == Method::ReplaceOrInPlace && exists && info.st_nlink > 1) {
        openInPlace();
        return;
    }

    if (!modeSource.isEmpty()) {
        struct stat source {};
        if (::stat(modeSource.constData(), &source) != 0)
            throw RuntimeError(errorNumberFor(errno, modeSource));
        mode = source.st_mode & 07777;
        keepMode = true;
    }

    const QByteArray folder = folderOf(target_);
    const qsizetype slash = target_.lastIndexOf('/');
    const QByteArray name = slash < 0 ? target_ : target_.mid(slash + 1);
    QByteArray pattern = folder + "/." + name + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        if (method == Method::ReplaceOrInPlace && exists && (errno == EACCES || errno == EPERM)) {
            openInPlace();
            return;
        }
        throw RuntimeError(errorNumberFor(errno, pattern));
    }
    temporary_ = pattern;

    if (keepMode) {
        if (::fchmod(fd_, mode) != 0)
            fail(errno, target_);
    } else {
        // A new file gets what a plain create would give it, not mkstemp's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_, 0666 & ~mask) != 0)
            fail(errno, target_);
    }
}

void FileReplacement::openInPlace() {
    fd_ = ::open(target_.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        throw RuntimeError(errorNumberFor(errno, target_));
    inPlace_ = true;
}

void FileReplacement::write(const QByteArray& bytes) {
    Q_ASSERT(!placed_);
    if (inPlace_) {
        pending_ += bytes;
        return;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, temporary_);
        }
        data += written;
        left -= written;
    }
}

void FileReplacement::place() {
    if (placed_)
        return;
    if (inPlace_) {
        // The new bytes first, then the cut: the file is never shorter than
        // what it holds of the new content, and once flushed it is cut to it.
        const char* data = pending_.constData();
        const off_t length = static_cast<off_t>(pending_.size());
        off_t done = 0;
        while (done < length) {
            const ssize_t written =
                ::pwrite(fd_, data + done, static_cast<size_t>(length - done), done);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, target_);
            }
            done += written;
        }
        if (SyncToDisk && ::fsync(fd_) != 0)
            fail(errno, target_);
        if (::ftruncate(fd_, length) != 0)
            fail(errno, target_);
        if (SyncToDisk && ::fsync(fd_) != 0)
            fail(errno, target_);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(errno, target_);
        pending_.clear();
        placed_ = true;
        return;
    }
    if (SyncToDisk && ::fsync(fd_) != 0)
        fail(errno, temporary_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno, temporary_);
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        fail(errno, target_);
    temporary_.clear();
    placed_ = true;
}

void FileReplacement::commit() {
    place();
    if (SyncToDisk && !inPlace_)
        syncFolder(folderOf(target_));
}

void FileReplacement::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

} // namespace platform
