// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InputFile.h"

#include "platform/FileErrors.h"
#include "platform/RuntimeError.h"

#include <QString>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

namespace {

HANDLE handleOf(int file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(file));
}

[[noreturn]] void failWith(DWORD error, const QByteArray& path) {
    throw RuntimeError(errorNumberFor(static_cast<int>(error), path));
}

void seekTo(HANDLE handle, qint64 offset, const QByteArray& path) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN))
        failWith(GetLastError(), path);
}

} // namespace

int openInputFile(const QByteArray& path) {
    // Others may read, write, rename or replace the file meanwhile, as they
    // could while the program read it line by line on any system.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(QString::fromUtf8(path).utf16()), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        failWith(GetLastError(), path);
    // A device (CON, a pipe) in the file's place could make a read wait for ever.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throw RuntimeError(PathFileAccessError);
    }
    // Held as a C run-time descriptor, binary, so the channel keeps one int
    // on every system; closing the descriptor closes the handle.
    const int file = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (file < 0) {
        CloseHandle(handle);
        throw RuntimeError(TooManyFiles);
    }
    return file;
}

qsizetype readInputFile(int file, char* buffer, qsizetype size, const QByteArray& path) {
    const DWORD wanted = static_cast<DWORD>(qMin<qsizetype>(size, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(handleOf(file), buffer, wanted, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        failWith(error, path);
    }
    return got;
}

void skipInputFilePrefix(int file, QByteArrayView prefix, const QByteArray& path) {
    const HANDLE handle = handleOf(file);
    seekTo(handle, 0, path);
    char head[16];
    Q_ASSERT(prefix.size() <= qsizetype(sizeof head));
    qsizetype have = 0;
    while (have < prefix.size()) {
        DWORD got = 0;
        if (!ReadFile(handle, head + have, static_cast<DWORD>(prefix.size() - have), &got, nullptr))
            failWith(GetLastError(), path);
        if (got == 0)
            break;
        have += got;
    }
    if (QByteArrayView(head, have) != prefix)
        seekTo(handle, 0, path);
}

void closeInputFile(int file) noexcept {
    _close(file);
}

} // namespace platform
