# SPDX-License-Identifier: GPL-3.0-or-later
"""What a group of settings means: each client's module reads a group
through a View (the keys, files, links and GSettings keys by their role) and
says what they mean together; two spellings of one value mean the same.

A View shows the group as the files stand now (with what this run has
already changed in memory), or as the set-up left it, or as it was before."""

import os

from . import gsettings
from .files import read_bytes, real_target
from .formats import FORMATS


def text(raw):
    return None if raw is None else raw.decode("utf-8", "surrogateescape")


def raw(value):
    return None if value is None else value.encode("utf-8", "surrogateescape")


class Contents:
    """The settings files of one run, read once: path -> [on disk, new]."""

    def __init__(self):
        self.files = {}

    def entry(self, path):
        path = real_target(path)
        if path not in self.files:
            data = read_bytes(path, "settings file")
            self.files[path] = [data, data]
        return self.files[path]

    def now(self, path):
        return self.entry(path)[1]

    def set(self, path, data):
        self.entry(path)[1] = data

    def changed(self):
        return {p: c for p, c in self.files.items() if c[0] != c[1]}


class View:
    """A group's settings by role. which: 'now', 'after' or 'before'."""

    def __init__(self, group, which, contents=None):
        self.group, self.which, self.contents = group, which, contents

    def _find(self, items, role):
        return next((i for i in items if i.role == role), None)

    def read(self, path):
        """A settings file's bytes (now: as this run has it so far)."""
        return self.contents.now(path) if self.contents is not None else read_bytes(real_target(path))

    def key(self, role):
        k = self._find(self.group.keys, role)
        if k is None:
            return None
        if self.which == "now":
            return FORMATS[k.format].get(self.read(k.path) or b"", k.key)
        return raw(k.after if self.which == "after" else k.before)

    def key_path(self, role):
        k = self._find(self.group.keys, role)
        return k.path if k else None

    def file(self, role):
        f = self._find(self.group.files, role)
        if f is None:
            return None
        if self.which == "now":
            return self.read(f.path) if not os.path.islink(f.path) else None
        return raw(f.after if self.which == "after" else f.before)

    def link(self, role):
        ln = self._find(self.group.links, role)
        if ln is None:
            return None
        if self.which == "now":
            return os.readlink(ln.path) if os.path.islink(ln.path) else None
        return ln.after if self.which == "after" else ln.before

    def setting(self, role):
        s = self._find(self.group.settings, role)
        if s is None:
            return None
        if self.which == "now":
            return gsettings.get(s.schema, s.key)
        return s.after if self.which == "after" else s.before


def plain_meaning(group, view):
    """A group whose settings each hold one plain value (a wrap width): the
    values, blanks aside."""
    values = ([view.key(k.role) for k in group.keys] + [view.setting(s.role) for s in group.settings]
              + [view.file(f.role) for f in group.files] + [view.link(ln.role) for ln in group.links])
    return tuple(None if v is None else (v.strip() if isinstance(v, bytes) else v.strip()) for v in values)


def same_file(path):
    """A path compared by the file it names: links to the same file, ~ and
    the like spelled out by the caller, compare equal."""
    try:
        return os.path.realpath(path)
    except (ValueError, OSError):
        return path
