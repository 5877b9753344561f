// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InputFile.h"

#include "platform/FileErrors.h"
#include "platform/RuntimeError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Opened non-blocking, then checked with fstat on the descriptor itself, so the test applies to
// what was actually opened; a directory, FIFO or device is closed and refused with error 75.
int openInputFile(const QByteArray& path) {
    // Non-blocking so that a FIFO in the file's place cannot hang the program.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw RuntimeError(errorNumberFor(errno, path));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // The number is taken before close, which may change errno.
        const int number = errorNumberFor(errno, path);
        ::close(fd);
        throw RuntimeError(number);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw RuntimeError(PathFileAccessError);
    }
    return fd;
}

// Retries only a read broken by a signal; any other failure throws, and 0 means the end of the
// file.
qsizetype readInputFile(int fd, char* buffer, qsizetype size, const QByteArray& path) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(size));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            throw RuntimeError(errorNumberFor(errno, path));
    }
}

void skipInputFilePrefix(int fd, QByteArrayView prefix, const QByteArray& path) {
    char head[16];
    Q_ASSERT(prefix.size() <= qsizetype(sizeof head));
    ssize_t got;
    do {
        got = ::pread(fd, head, static_cast<size_t>(prefix.size()), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw RuntimeError(errorNumberFor(errno, path));
    // pread does not move the file position, so the position changes only on a match: a 3-byte
    // prefix found at the start leaves the next read at byte 3.
    if (QByteArrayView(head, got) == prefix && ::lseek(fd, got, SEEK_SET) < 0)
        throw RuntimeError(errorNumberFor(errno, path));
}

void closeInputFile(int fd) noexcept {
    ::close(fd);
}

} // namespace platform
