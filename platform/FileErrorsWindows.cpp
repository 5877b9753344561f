// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileErrors.h"

#include "platform/RuntimeError.h"

#include <QString>

#include <windows.h>

namespace platform {

namespace {

bool isFolder(const QByteArray& path) {
    const DWORD attributes =
        GetFileAttributesW(reinterpret_cast<LPCWSTR>(QString::fromUtf8(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// systemError is a Windows error code (GetLastError).
int errorNumberFor(int systemError, const QByteArray& path) {
    switch (static_cast<DWORD>(systemError)) {
    case ERROR_FILE_NOT_FOUND:
        return FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
        return PathNotFound;
    case ERROR_ACCESS_DENIED:
        // Windows refuses to open a folder as a file with this same code.
        return isFolder(path) ? PathFileAccessError : PermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
        return PermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295: // ERROR_DISK_QUOTA_EXCEEDED, not in mingw-w64's headers
    case ERROR_FILE_TOO_LARGE:
        return DiskFull;
    case ERROR_TOO_MANY_OPEN_FILES:
        return TooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return BadFileName;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_UNRECOGNIZED_MEDIA:
        return DeviceUnavailable;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return DeviceIOError;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return OutOfMemory;
    default:
        // The file cannot be used as a file, for a reason the program does not name.
        return PathFileAccessError;
    }
}

} // namespace platform
