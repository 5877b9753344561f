// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReplacement.h"

#include "platform/FileErrors.h"
#include "platform/RuntimeError.h"

#include <QRandomGenerator>
#include <QString>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

namespace {

// The path as Windows takes it; the QString keeps the UTF-16 alive.
struct Wide {
    explicit Wide(const QByteArray& path) : text(QString::fromUtf8(path)) {}
    LPCWSTR operator()() const { return reinterpret_cast<LPCWSTR>(text.utf16()); }
    QString text;
};

HANDLE handleOf(int file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(file));
}

// What a path starts with up to its file name: "C:\data\" of "C:\data\firma.txt".
qsizetype nameStart(const QByteArray& path) {
    qsizetype i = path.size();
    while (i > 0 && path[i - 1] != '\\' && path[i - 1] != '/' && path[i - 1] != ':')
        --i;
    return i;
}

// Attributes a replaced file keeps; read-only is refused before, and a
// directory is no file to replace.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

// The rename is MoveFileExW's: it either puts the new file in place or leaves
// the old one whole. ReplaceFileW keeps more of the old file (its security
// settings), but some of its failures, without a backup file, leave no file
// under the target's name at all.
FileReplacement::FileReplacement(const QByteArray& nativeTarget, Method method,
                                 const QByteArray& modeSource)
    : target_(nativeTarget) {
    Q_UNUSED(method); // a rename keeps what Windows's links need
    const Wide target(target_);
    DWORD attributes = GetFileAttributesW(target());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw RuntimeError(PathFileAccessError);
        // The rename would replace a read-only file all the same: refuse first.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw RuntimeError(PermissionDenied);
        // A file that another program holds open without sharing it (a lock)
        // or that the user may not write: found out before anything is written.
        const HANDLE probe = CreateFileW(target(), GENERIC_WRITE | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            throw RuntimeError(errorNumberFor(static_cast<int>(GetLastError()), target_));
        CloseHandle(probe);
        attributes &= KeptAttributes;
    } else {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            throw RuntimeError(errorNumberFor(static_cast<int>(error), target_));
        attributes = 0;
    }
    if (!modeSource.isEmpty()) {
        const DWORD source = GetFileAttributesW(Wide(modeSource)());
        if (source == INVALID_FILE_ATTRIBUTES)
            throw RuntimeError(errorNumberFor(static_cast<int>(GetLastError()), modeSource));
        attributes = source & KeptAttributes;
    }

    const qsizetype start = nameStart(target_);
    const QByteArray prefix = target_.left(start) + '.' + target_.mid(start) + '.';
    for (int attempt = 0;; ++attempt) {
        const QByteArray candidate =
            prefix + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        const HANDLE handle = CreateFileW(Wide(candidate)(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100)
                continue;
            throw RuntimeError(errorNumberFor(static_cast<int>(error), candidate));
        }
        temporary_ = candidate;
        // Kept as a C run-time descriptor, binary, so the object holds one int
        // on every system; closing the descriptor closes the handle.
        fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) {
            CloseHandle(handle);
            DeleteFileW(Wide(temporary_)());
            temporary_.clear();
            throw RuntimeError(TooManyFiles);
        }
        return;
    }
}

void FileReplacement::write(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(qMin<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(handleOf(fd_), data, chunk, &written, nullptr))
            fail(static_cast<int>(GetLastError()), temporary_);
        data += written;
        left -= written;
    }
}

void FileReplacement::place() {
    if (placed_)
        return;
    if (!FlushFileBuffers(handleOf(fd_)))
        fail(static_cast<int>(GetLastError()), temporary_);
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0)
        fail(ERROR_GEN_FAILURE, temporary_);
    // Write-through: the call returns once the rename is on the disk.
    if (!MoveFileExW(Wide(temporary_)(), Wide(target_)(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(static_cast<int>(GetLastError()), target_);
    temporary_.clear();
    placed_ = true;
}

// The write-through rename is already on the disk.
void FileReplacement::commit() {
    place();
}

void FileReplacement::discard() noexcept {
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        DeleteFileW(Wide(temporary_)());
        temporary_.clear();
    }
}

} // namespace platform
