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
        return read_all(fd)
    except OSError as e:
        raise Refused(f"cannot read {shown(path)}: {strerror(e)}; nothing was changed")
    finally:
        os.close(fd)


def read_all(fd):
    """Everything left to read from an open file."""
    chunks = []
    while True:
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks)


def real_target(path):
    """Where a write lands: a symbolic link to a settings file is kept, and the
    file it names is replaced (looked up at each write: a link made after the
    set-up is followed by the undo as well)."""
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


UNCHECKED = object()


class Changed(Exception):
    """The file changed while the set-up ran: its new bytes are not lost."""

    def __init__(self, path):
        super().__init__(path)
        self.path = path


def copy_attributes(source_fd, target_fd):
    """Extended attributes (ACLs among them) from one open file to another;
    False when one cannot be carried over."""
    try:
        names = os.listxattr(source_fd)
    except OSError:
        return True  # no extended attributes here
    for name in names:
        try:
            os.setxattr(target_fd, name, os.getxattr(source_fd, name))
        except OSError:
            return False
    return True


def write_atomically(path, content, mode=None, owner=None, expect=UNCHECKED):
    """Writes path whole beside it and renames it over, keeping the owner,
    group, mode, ACLs and extended attributes of the file it replaces (mode
    and owner give them for a new file). A file with other hard links, or
    whose attributes cannot be carried over, is rewritten in place instead,
    so that every name of it sees the change. expect: the bytes the file must
    still hold (None: that there is none) just before it is replaced, else
    Changed."""
    folder = os.path.dirname(path) or "."
    try:
        info = os.stat(path)
        mode = stat.S_IMODE(info.st_mode) if mode is None else mode
        owner = (info.st_uid, info.st_gid)
    except FileNotFoundError:
        info = None
        mode = 0o600 if mode is None else mode
    if info is not None and info.st_nlink > 1:
        return write_in_place(path, content, expect)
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
            if info is not None:
                source = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
                try:
                    carried = copy_attributes(source, f.fileno())
                finally:
                    os.close(source)
                if not carried:
                    raise _InPlace
            os.fsync(f.fileno())
        if expect is not UNCHECKED and read_bytes(path) != expect:
            raise Changed(path)
        os.replace(temporary, path)
    except _InPlace:
        os.unlink(temporary)
        return write_in_place(path, content, expect)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    sync_folder(folder)


class _InPlace(Exception):
    pass


def write_in_place(path, content, expect=UNCHECKED):
    fd = os.open(path, os.O_RDWR | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    try:
        if expect is not UNCHECKED:
            if read_all(fd) != expect:
                raise Changed(path)
        os.lseek(fd, 0, os.SEEK_SET)
        view = memoryview(content)
        while view:
            view = view[os.write(fd, view):]
        os.ftruncate(fd, len(content))
        os.fsync(fd)
    finally:
        os.close(fd)


def sync_folder(folder):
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


class HomeLock:
    """One set-up or undo at a time on a home: an advisory lock on the home
    folder itself, so that nothing is left behind. Waits a little for another
    run to end, then refuses."""

    def __init__(self, home, wait=30.0):
        self.home, self.wait, self.fd = home, wait, None

    def __enter__(self):
        import fcntl
        import time
        try:
            self.fd = os.open(self.home, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        except OSError:
            return self  # a home that cannot be opened fails later, with its own message
        deadline = time.monotonic() + self.wait
        while True:
            try:
                fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return self
            except BlockingIOError:
                if time.monotonic() > deadline:
                    os.close(self.fd)
                    self.fd = None
                    raise Refused("another set-up of a mail client is running on this home folder; "
                                  "run this again when it has finished; nothing was changed")
                time.sleep(0.05)

    def __exit__(self, *exc):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        return False
