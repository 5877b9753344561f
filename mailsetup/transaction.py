# SPDX-License-Identifier: GPL-3.0-or-later
"""All or nothing: every write a set-up or an undo makes goes through one
Transaction, which puts each file, link and GSettings key back as it was when
a later step fails."""

import os

from . import gsettings
from .errors import Refused
from .files import (Changed, link_atomically, missing_folders, read_bytes, real_target, strerror,
                    write_atomically)


def state_of(path):
    """('link', target), ('file', bytes) or None."""
    if os.path.islink(path):
        return ("link", os.readlink(path))
    data = read_bytes(path)
    return None if data is None else ("file", data)


class Failed(Refused):
    """A step failed: the message names the file, never a temporary one."""


class Transaction:
    def __init__(self, places):
        self.places = places
        self.done = []

    def _fail(self, path, e):
        if isinstance(e, Changed):
            raise Failed(f"{self.places.shown(path)} changed while this ran; run it again")
        if isinstance(e, Refused):
            raise e
        raise Failed(f"cannot write {self.places.shown(path)}: {strerror(e)}")

    def write(self, path, content, mode=None, expect=None, check=True):
        """Replaces the file path names (following a link), checking that it
        still holds expect."""
        target = real_target(path)
        try:
            self.done.append(("path", target, state_of(target), missing_folders(target)))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if check:
                write_atomically(target, content, mode, expect=expect)
            else:
                write_atomically(target, content, mode)
        except (OSError, Changed, Refused) as e:
            self._fail(target, e)

    def link(self, path, target):
        try:
            self.done.append(("path", path, state_of(path), missing_folders(path)))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            link_atomically(path, target)
        except (OSError, Refused) as e:
            self._fail(path, e)

    def remove(self, path, folders=()):
        """Removes a file or link, and the folders given once they are empty."""
        try:
            self.done.append(("path", path, state_of(path), []))
            if os.path.lexists(path):
                os.unlink(path)
        except (OSError, Refused) as e:
            self._fail(path, e)
        for folder in folders:
            try:
                os.rmdir(folder)
                self.done.append(("folder", folder, None, []))
            except OSError:
                break

    def setting(self, schema, key, value, before):
        self.done.append(("setting", schema, key, before))
        gsettings.put(schema, key, value)

    def roll_back(self):
        for step in reversed(self.done):
            try:
                if step[0] == "setting":
                    gsettings.put(step[1], step[2], step[3])
                elif step[0] == "folder":
                    os.makedirs(step[1], exist_ok=True)
                else:
                    _, path, state, folders = step
                    if state is None:
                        if os.path.lexists(path):
                            os.unlink(path)
                        for folder in folders:
                            os.rmdir(folder)
                    elif state[0] == "link":
                        os.makedirs(os.path.dirname(path), exist_ok=True)
                        link_atomically(path, state[1])
                    else:
                        os.makedirs(os.path.dirname(path), exist_ok=True)
                        write_atomically(path, state[1])
            except (OSError, Refused):
                pass
        self.done = []

