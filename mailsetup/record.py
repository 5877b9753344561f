# SPDX-License-Identifier: GPL-3.0-or-later
"""The record of a client's set-ups, and the copies of the files as they were.

${XDG_STATE_HOME}/frasalinda/mail-client/CLIENT/manifest.json holds a
Manifest: for each run, each group of settings it wrote, with the value of
every key before and after, and the name of the copy kept of each file it
changed. Bytes are kept as text with their undecodable bytes as surrogates
(JSON escapes them), so every path and value comes back as it was. Anything
else in the file, of any type, is a damaged record, refused in one line."""

import dataclasses
import hashlib
import json
import os
import re
import shutil
import time
import typing
from dataclasses import dataclass, field
from typing import Optional

from .errors import Refused
from .files import read_bytes, strerror, write_atomically

VERSION = 3


@dataclass
class KeyChange:
    path: str
    format: str
    key: typing.Union[str, list]
    role: str
    before: Optional[str]
    after: Optional[str]
    # Read as part of the group, never written (an inline signature's text).
    observed: bool = False


@dataclass
class FileChange:
    path: str
    role: str
    before: Optional[str]
    after: str
    mode: int
    folders: list = field(default_factory=list)


@dataclass
class LinkChange:
    path: str
    role: str
    before: Optional[str]
    after: str
    folders: list = field(default_factory=list)


@dataclass
class SettingChange:
    schema: str
    key: str
    role: str
    before: Optional[str]
    after: str


@dataclass
class GroupRecord:
    kind: str
    who: str
    context: dict = field(default_factory=dict)
    keys: list = field(default_factory=list)
    files: list = field(default_factory=list)
    links: list = field(default_factory=list)
    settings: list = field(default_factory=list)
    claim: bool = False


@dataclass
class FileWrite:
    """A settings file a run wrote: the copy kept of it as it was before (None:
    the run created it) and a digest of what the run wrote."""
    path: str
    copy: Optional[str]
    written: str


@dataclass
class Run:
    when: str
    groups: list = field(default_factory=list)
    files: list = field(default_factory=list)


@dataclass
class Manifest:
    version: int = VERSION
    made: list = field(default_factory=list)
    runs: list = field(default_factory=list)


ITEMS = {("GroupRecord", "keys"): KeyChange, ("GroupRecord", "files"): FileChange,
         ("GroupRecord", "links"): LinkChange, ("GroupRecord", "settings"): SettingChange,
         ("Run", "groups"): GroupRecord, ("Run", "files"): FileWrite, ("Manifest", "runs"): Run}
COPY_NAME = re.compile(r"[0-9]+\.[A-Za-z0-9._-]{0,60}orig")


class Damaged(Exception):
    pass


def a_path(value):
    """A path the record may name: text that is bytes on disk, without NUL."""
    if not isinstance(value, str) or not value.startswith("/") or "\0" in value:
        raise Damaged
    try:
        os.fsencode(value)
    except UnicodeError:
        raise Damaged
    return value


def a_text(value):
    if not isinstance(value, str):
        raise Damaged
    try:
        value.encode("utf-8", "surrogateescape")
    except UnicodeError:
        raise Damaged
    return value


def build(cls, data):
    """An instance of the dataclass cls from JSON data, every field checked."""
    if not isinstance(data, dict):
        raise Damaged
    values = {}
    for f in dataclasses.fields(cls):
        if f.name not in data:
            if f.default is dataclasses.MISSING and f.default_factory is dataclasses.MISSING:
                raise Damaged
            continue
        v = data[f.name]
        item = ITEMS.get((cls.__name__, f.name))
        if item is not None:
            if not isinstance(v, list):
                raise Damaged
            v = [build(item, x) for x in v]
        elif f.name in ("path",):
            v = a_path(v)
        elif f.name in ("made", "folders"):
            if not isinstance(v, list):
                raise Damaged
            v = [a_path(x) for x in v]
        elif f.name == "key":
            if isinstance(v, list):
                if len(v) != 2:
                    raise Damaged
                v = [a_text(x) for x in v]
            else:
                v = a_text(v)
        elif f.name == "context":
            if not isinstance(v, dict):
                raise Damaged
            v = {a_text(k): a_text(x) for k, x in v.items()}
        elif f.name in ("mode", "version"):
            if not isinstance(v, int) or isinstance(v, bool) or not 0 <= v <= 0o7777:
                raise Damaged
        elif f.name in ("claim", "observed"):
            if not isinstance(v, bool):
                raise Damaged
        elif f.name == "copy":
            if v is not None and (not isinstance(v, str) or not COPY_NAME.fullmatch(v)):
                raise Damaged
        elif f.name == "written":
            if not isinstance(v, str) or not re.fullmatch(r"[0-9a-f]{64}", v):
                raise Damaged
        elif v is not None or f.type is not Optional[str]:
            v = a_text(v)
        values[f.name] = v
    return cls(**values)


class Record:
    """One client's record and copies, in the state folder."""

    def __init__(self, places, client):
        self.places, self.client = places, client
        self.folder = os.path.join(places.state, client)
        self.manifest = os.path.join(self.folder, "manifest.json")

    def load(self):
        """The manifest, or None when there is none; a damaged one is refused."""
        data = read_bytes(self.manifest, "record")
        if data is None:
            return None
        try:
            parsed = json.loads(data.decode("utf-8"))
            if not isinstance(parsed, dict) or "version" not in parsed or "runs" not in parsed:
                raise Damaged
            m = build(Manifest, parsed)
            if m.version != VERSION:
                raise Damaged
            return m
        except (UnicodeDecodeError, ValueError, RecursionError, Damaged, TypeError):
            raise Refused(f"the record {self.places.shown(self.manifest)} is damaged or not one this "
                          f"set-up wrote; the copies beside it are as they were; move "
                          f"{self.places.shown(self.folder)} away to start afresh; nothing was changed")

    def save(self, manifest):
        os.makedirs(self.folder, mode=0o700, exist_ok=True)
        data = json.dumps(dataclasses.asdict(manifest), indent=1, ensure_ascii=True).encode("ascii") + b"\n"
        write_atomically(self.manifest, data, 0o600, owner=(os.geteuid(), os.getegid()))

    def copy_path(self, name):
        return os.path.join(self.folder, name)

    def next_copy(self, manifest, path):
        """A new copy's name: a number, then the name of the file it keeps."""
        used = [int(f.copy.split(".")[0]) for run in manifest.runs for f in run.files if f.copy]
        n = max(used + [0]) + 1
        base = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.basename(path))[:50].lstrip(".")
        while True:
            name = f"{n}.{base}.orig" if base else f"{n}.orig"
            if not os.path.lexists(self.copy_path(name)):
                return name
            n += 1

    def forget(self, made=()):
        """Removes the record and copies, and the folders made for them once
        empty (a folder holding another client's record stays)."""
        shutil.rmtree(self.folder, ignore_errors=True)
        for folder in made:
            try:
                os.rmdir(folder)
            except OSError:
                break

    def set_aside(self, manifest):
        """Moves the copies aside for the user, with an index saying which file
        each was; returns the folder, or raises Refused before anything moved."""
        stamp = time.strftime("-kept-%Y%m%d-%H%M%S")
        aside, n = self.folder + stamp, 1
        while os.path.lexists(aside):
            n += 1
            aside = f"{self.folder}{stamp}-{n}"
        lines = ["The files as they were before Frasalinda's set-up of " + self.client + " changed them:", ""]
        for run in manifest.runs:
            for f in run.files:
                if f.copy:
                    lines.append(f"{f.copy}\t{self.places.shown(f.path)}\t(set-up of {run.when})")
        try:
            write_atomically(os.path.join(self.folder, "copies.txt"),
                             ("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"), 0o600)
            os.rename(self.folder, aside)
        except OSError as e:
            try:
                os.unlink(os.path.join(self.folder, "copies.txt"))
            except OSError:
                pass
            raise Refused(f"cannot set the copies aside in {self.places.shown(os.path.dirname(aside))}: "
                          f"{strerror(e)}; nothing was changed")
        return aside

    def put_back(self, aside):
        """Undoes set_aside (the undo failed after it)."""
        try:
            os.rename(aside, self.folder)
            os.unlink(os.path.join(self.folder, "copies.txt"))
        except OSError:
            pass


def digest(data):
    return hashlib.sha256(data or b"").hexdigest()


def now():
    return time.strftime("%Y-%m-%d %H:%M:%S")

