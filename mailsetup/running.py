# SPDX-License-Identifier: GPL-3.0-or-later
"""Whether a client runs on these settings: the clients rewrite their
settings when they quit, so nothing is done while one runs."""

import os
import pwd

from .errors import Refused


def environment_home(pid):
    """The HOME a process runs with, or None when it cannot be read."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"HOME="):
                    return os.fsdecode(item[5:])
    except OSError:
        return None
    return ""


def same_folder(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def running(names, home):
    """The first process of this user, named one of names, that works on the
    settings under home (a client run with another HOME writes other files)."""
    me = os.getuid()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            if os.stat(f"/proc/{pid}").st_uid != me:
                continue
            with open(f"/proc/{pid}/comm", "rb") as f:
                comm = f.read().decode("utf-8", "replace").strip()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv0 = os.path.basename(f.read().split(b"\0")[0].decode("utf-8", "replace"))
        except OSError:
            continue
        # comm holds 15 bytes at most; the command line has the whole name.
        name = next((n for n in names if argv0 == n or (len(n) <= 15 and comm == n)), None)
        if name is None:
            continue
        theirs = environment_home(pid)
        if not theirs and not alive(pid):
            continue  # it ended meanwhile: nothing of it is left to write
        if theirs == "":
            # Started without HOME, it takes the account's home folder.
            try:
                theirs = pwd.getpwuid(me).pw_dir
            except KeyError:
                theirs = None
        if theirs is None or same_folder(theirs, home):
            return name
    return None


def alive(pid):
    """Whether a process still runs (a zombie does not)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            return f.read().rsplit(b")", 1)[1].split()[0] not in (b"Z", b"X")
    except (OSError, IndexError):
        return False


def refuse_if_running(client, names, places):
    name = running(names, places.home)
    if name:
        extra = ""
        if name == "evolution-source-registry":
            extra = " (run `evolution --force-shutdown` after closing Evolution)"
        raise Refused(f"{client} is running ({name}): close it first{extra}, since it rewrites "
                      "its settings when it quits; nothing was changed")
