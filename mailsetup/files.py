# SPDX-License-Identifier: GPL-3.0-or-later
"""Reading and replacing settings files: never waiting on a FIFO or a device,
never taking a file from its owner, and keeping owner, group and mode."""

import errno
import os
import stat
import tempfile

from .errors import Refused
from .places import shown


def strerror(e):
    return e.strerror or str(e)


def read_bytes(path, kind="file"):
    """The file's bytes, or None when there is none. A file that is not a
    regular file is refused without opening it for long: O_NONBLOCK, so a FIFO
    with no writer does not hold the set-up."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except FileNotFoundError:
        return None
    except OSError as e:
        if e.errno == errno.ENOTDIR:
            return None
        if e.errno == errno.ENXIO:
            raise Refused(f"{shown(path)} is not a regular file (a socket or a FIFO); "
                          "nothing was changed")
        raise Refused(f"cannot read {shown(path)}: {strerror(e)}; nothing was changed")
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            what = ("a folder" if stat.S_ISDIR(info.st_mode) else
                    "a FIFO" if stat.S_ISFIFO(info.st_mode) else
                    "a device" if stat.S_ISCHR(info.st_mode) or stat.S_ISBLK(info.st_mode) else
                    "not a regular file")
            raise Refused(f"the {kind} {shown(path)} is {what}, not a regular file; nothing was changed")
        chunks = []
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks)
    except OSError as e:
        raise Refused(f"cannot read {shown(path)}: {strerror(e)}; nothing was changed")
    finally:
        os.close(fd)


def real_target(path):
    """Where a write lands: a symbolic link to a settings file is kept, and the
    file it names is replaced."""
    if os.path.islink(path) and os.path.exists(path):
        return os.path.realpath(path)
    return path


def check_writable(path):
    """Refuses a settings file the set-up must not replace: read-only, owned
    by someone else, or not a regular file. Returns its stat, or None."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return None
    except OSError as e:
        raise Refused(f"cannot read {shown(path)}: {strerror(e)}; nothing was changed")
    if not stat.S_ISREG(info.st_mode):
        raise Refused(f"{shown(path)} is not a regular file; nothing was changed")
    if info.st_uid != os.geteuid():
        raise Refused(f"{shown(path)} belongs to another user (uid {info.st_uid}); run the set-up "
                      "as that user; nothing was changed")
    if not info.st_mode & stat.S_IWUSR:
        raise Refused(f"{shown(path)} is read-only (mode {stat.S_IMODE(info.st_mode):04o}): "
                      "someone made it so on purpose; make it writable first if the set-up may "
                      "change it; nothing was changed")
    return info


def write_atomically(path, content, mode=None, owner=None):
    """Writes path whole beside it and renames it over, keeping the owner,
    group and mode of the file it replaces (mode and owner give them for a
    new file)."""
    folder = os.path.dirname(path) or "."
    try:
        info = os.stat(path)
        mode = stat.S_IMODE(info.st_mode) if mode is None else mode
        owner = (info.st_uid, info.st_gid)
    except FileNotFoundError:
        mode = 0o600 if mode is None else mode
    fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(content)
            f.flush()
            if owner is not None and owner != (os.geteuid(), os.getegid()):
                try:
                    os.fchown(f.fileno(), *owner)
                except PermissionError:
                    # Not root: the group may be one of ours, the owner is us.
                    os.fchown(f.fileno(), -1, owner[1])
            os.fchmod(f.fileno(), mode)
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    try:
        dirfd = os.open(folder, os.O_RDONLY)
        try:
            os.fsync(dirfd)
        finally:
            os.close(dirfd)
    except OSError:
        pass


def link_atomically(path, target):
    folder = os.path.dirname(path) or "."
    temporary = tempfile.mktemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    os.symlink(target, temporary)
    try:
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def missing_folders(path):
    """The folders above path that do not exist yet, deepest first."""
    missing = []
    folder = os.path.dirname(path)
    while folder and folder != "/" and not os.path.lexists(folder):
        missing.append(folder)
        folder = os.path.dirname(folder)
    return missing
