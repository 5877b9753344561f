// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileErrors.h"

#include "platform/Paths.h"
#include "platform/RuntimeError.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

int errorNumberFor(int systemError, const QByteArray& path) {
    switch (systemError) {
    case ENOENT: {
        // "File not found" only when the folder is there; otherwise the path is wrong.
        struct stat folder {};
        const QByteArray dir = folderOf(path);
        if (::stat(dir.constData(), &folder) == 0 && S_ISDIR(folder.st_mode))
            return FileNotFound;
        return PathNotFound;
    }
    case ENOTDIR:
        return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFull;
    case EIO:
        return DeviceIOError;
    case EMFILE:
    case ENFILE:
        return TooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return BadFileName;
    case EBUSY:
    case ETXTBSY:
        return FileAlreadyOpen;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return DeviceUnavailable;
    case ENOMEM:
        return OutOfMemory;
    default:
        // EISDIR, ELOOP and the rest: the file cannot be used as a file.
        return PathFileAccessError;
    }
}

} // namespace platform
