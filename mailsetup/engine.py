# SPDX-License-Identifier: GPL-3.0-or-later
"""The change engine. A set-up is a plan: keys to give values in settings
files, files and links to write, GSettings keys. The engine writes only what
differs, all or nothing, and records for each key the file, the key, the value
before (or that there was none) and the value written, beside a copy of each
file as it was. --undo puts a key back only where the file still holds the
value written; a key changed since is left as it is, and named.

The record, ${XDG_STATE_HOME}/frasalinda/mail-client/CLIENT/manifest.json:
    {"version": 2, "made": [folders], "runs": [{"files": [{"path", "copy",
     "written"}], "records": [{"kind": "key"|"file"|"link"|"gsetting", ...}]}]}
Bytes are kept as text with their undecodable bytes as surrogates (JSON
escapes them), so every path and value comes back as it was.
"""

import hashlib
import json
import os
import re
import shutil
import stat
import time

from . import gsettings
from .errors import Refused
from .files import (check_writable, link_atomically, missing_folders, read_bytes, real_target, strerror,
                    write_atomically)
from .formats import FORMATS, shown_text
from .places import shown


class Edit:
    """A key in a settings file given a value (raw bytes; None: the key goes)."""

    def __init__(self, path, fmt, key, value):
        self.path, self.fmt, self.key, self.value = path, fmt, key, value


class NewFile:
    def __init__(self, path, content, mode):
        self.path, self.content, self.mode = path, content, mode


class NewLink:
    def __init__(self, path, target):
        self.path, self.target = path, target


class Plan:
    """What a client's set-up asks for, and what it says."""

    def __init__(self, who, wrap="", edits=(), files=(), links=(), settings=(), claims=(), verify=None,
                 others=()):
        self.who, self.wrap = who, wrap
        self.edits, self.files, self.links = list(edits), list(files), list(links)
        self.settings, self.claims = list(settings), list(claims)
        # Called after the writes; a Refused puts everything back.
        self.verify = verify
        # The client's other identities: (address, already set up).
        self.others = list(others)


def text(raw):
    return None if raw is None else raw.decode("utf-8", "surrogateescape")


def raw(value):
    return None if value is None else value.encode("utf-8", "surrogateescape")


def digest(data):
    return None if data is None else hashlib.sha256(data).hexdigest()


def key_name(record):
    key = record.get("key")
    if isinstance(key, list):
        return f"[{key[0]}] {key[1]}"
    if record["kind"] == "gsetting":
        return f"{record['schema']} {key}"
    if record.get("format") == "muttrc":
        return "the signature line"
    return str(key) if key is not None else "(the file)"


def value_shown(value, kind):
    if value is None:
        return "(none)" if kind != "gsetting" else "(default)"
    return shown_text(value)


# --- The record ------------------------------------------------------------------


class Damaged(Refused):
    pass


def _is_str_or_none(v):
    return v is None or isinstance(v, str)


def _str_list(v):
    return isinstance(v, list) and all(isinstance(x, str) for x in v)


def _check_record(r):
    if not isinstance(r, dict) or r.get("kind") not in ("key", "file", "link", "gsetting"):
        return False
    if r["kind"] == "gsetting":
        return all(isinstance(r.get(k), str) for k in ("schema", "key", "after")) and _is_str_or_none(
            r.get("before"))
    if not isinstance(r.get("path"), str) or not _is_str_or_none(r.get("before")) or not _is_str_or_none(
            r.get("after")) or (r["kind"] != "key" and r.get("after") is None):
        return False
    if r["kind"] == "key":
        key = r.get("key")
        ok_key = isinstance(key, str) or (isinstance(key, list) and len(key) == 2
                                          and all(isinstance(k, str) for k in key))
        return r.get("format") in FORMATS and ok_key
    if not _str_list(r.get("folders", [])):
        return False
    if r["kind"] == "file":
        return isinstance(r.get("mode"), int) and 0 <= r["mode"] <= 0o7777
    return True


def _check_v2(m):
    if not isinstance(m.get("runs"), list) or not _str_list(m.get("made", [])):
        return False
    for run in m["runs"]:
        if not isinstance(run, dict) or not isinstance(run.get("files"), list) or not isinstance(
                run.get("records"), list):
            return False
        for f in run["files"]:
            if not (isinstance(f, dict) and isinstance(f.get("path"), str) and _is_str_or_none(f.get("copy"))
                    and _is_str_or_none(f.get("written"))):
                return False
            if f.get("copy") is not None and not re.fullmatch(r"[0-9]+\.orig", f["copy"]):
                return False
        if not all(_check_record(r) for r in run["records"]):
            return False
    return True


def _check_v1(m):
    if not isinstance(m.get("files"), list) or not isinstance(m.get("settings", []), list):
        return False
    for f in m["files"]:
        if not isinstance(f, dict) or not isinstance(f.get("path"), str):
            return False
        state = f.get("state")
        if state == "file":
            if not (isinstance(f.get("copy"), str) and re.fullmatch(r"[0-9]+\.orig", f["copy"])
                    and isinstance(f.get("mode"), int)):
                return False
        elif state == "link":
            if not isinstance(f.get("target"), str):
                return False
        elif state != "absent":
            return False
        if not _str_list(f.get("folders", [])):
            return False
    for s in m.get("settings", []):
        if not (isinstance(s, dict) and isinstance(s.get("schema"), str) and isinstance(s.get("key"), str)
                and _is_str_or_none(s.get("value"))):
            return False
    return _str_list(m.get("made", []))


class Record:
    """The backups of one client's set-ups."""

    def __init__(self, places, client):
        self.places, self.client = places, client
        self.folder = os.path.join(places.state, client)
        self.manifest = os.path.join(self.folder, "manifest.json")

    def load(self):
        """The manifest: a new one when there is none; a damaged or foreign one
        is refused, naming it."""
        data = read_bytes(self.manifest, "backup list")
        if data is None:
            return None
        try:
            m = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError, RecursionError):
            m = None
        if isinstance(m, dict) and m.get("version") == 2 and _check_v2(m):
            return m
        if isinstance(m, dict) and "version" not in m and _check_v1(m):
            m["version"] = 1
            return m
        raise Damaged(f"the backup list {shown(self.manifest)} is damaged or not one this set-up "
                      f"wrote; the backups beside it in {shown(self.folder)} are as they were; move the "
                      "folder away to start afresh; nothing was changed")

    def save(self, manifest):
        os.makedirs(self.folder, mode=0o700, exist_ok=True)
        data = json.dumps(manifest, indent=1, ensure_ascii=True).encode("ascii") + b"\n"
        write_atomically(self.manifest, data, 0o600, owner=(os.geteuid(), os.getegid()))

    def copy_path(self, name):
        return os.path.join(self.folder, name)

    def next_copy(self, manifest):
        used = [int(f["copy"].split(".")[0]) for run in manifest.get("runs", [])
                for f in run["files"] if f.get("copy")]
        n = max(used + [0]) + 1
        while os.path.lexists(self.copy_path(f"{n}.orig")):
            n += 1
        return f"{n}.orig"

    def forget(self, made=()):
        """Removes the backups, and the folders made for them once empty (a
        folder still holding another client's backups stays)."""
        shutil.rmtree(self.folder, ignore_errors=True)
        for folder in made:
            try:
                os.rmdir(folder)
            except OSError:
                break

    def keep_aside(self):
        """Moves the backups aside after an undo that left something: the
        next set-up records afresh, and these stay for the user."""
        aside = self.folder + time.strftime("-kept-%Y%m%d-%H%M%S")
        n = 1
        while os.path.lexists(aside):
            n += 1
            aside = self.folder + time.strftime("-kept-%Y%m%d-%H%M%S") + f"-{n}"
        os.rename(self.folder, aside)
        os.unlink(os.path.join(aside, "manifest.json"))
        return aside


def hkey(key):
    return tuple(key) if isinstance(key, list) else key


def claims_of(places, client, partners):
    """(path, key) of each muttrc line another client's set-up recorded as its
    own (mutt and neomutt may share one file)."""
    found = set()
    for other in partners:
        if other == client:
            continue
        try:
            m = Record(places, other).load()
        except Refused:
            continue
        for run in (m or {}).get("runs", []):
            for r in run["records"]:
                if r["kind"] == "key" and r["format"] == "muttrc":
                    found.add((r["path"], hkey(r["key"])))
    return found


# --- Setting up ----------------------------------------------------------------------


def _state(path):
    """('link', target), ('file', bytes) or None."""
    if os.path.islink(path):
        return ("link", os.readlink(path))
    data = read_bytes(path)
    return None if data is None else ("file", data)


class Transaction:
    """Writes, each undone again when a later one fails."""

    def __init__(self):
        self.done = []

    def _keep(self, path):
        self.done.append((path, _state(path), missing_folders(path)))

    def write(self, path, content, mode=None):
        self._keep(path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_atomically(path, content, mode)

    def link(self, path, target):
        self._keep(path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        link_atomically(path, target)

    def remove(self, path):
        self._keep(path)
        if os.path.lexists(path):
            os.unlink(path)

    def roll_back(self):
        for path, state, folders in reversed(self.done):
            try:
                if state is None:
                    if os.path.lexists(path):
                        os.unlink(path)
                    for folder in folders:
                        os.rmdir(folder)
                elif state[0] == "link":
                    link_atomically(path, state[1])
                else:
                    write_atomically(path, state[1])
            except OSError:
                pass


def plan_records(plan, places, client, partners=()):
    """The records of what the plan would change, and the new file contents:
    (records, {path: (old bytes or None, new bytes)})."""
    contents = {}
    records = []
    for e in plan.edits:
        path = real_target(e.path)
        if path not in contents:
            data = read_bytes(path)
            contents[path] = [data, data]
        fmt = FORMATS[e.fmt]
        now = contents[path][1] or b""
        before = fmt.get(now, e.key)
        if before == e.value:
            continue
        contents[path][1] = fmt.put(now, e.key, e.value)
        records.append({"kind": "key", "path": path, "format": e.fmt, "key": e.key, "before": text(before),
                        "after": text(e.value)})
    for f in plan.files:
        path = real_target(f.path)
        now = read_bytes(path)
        mode = stat.S_IMODE(os.stat(path).st_mode) if now is not None else None
        if now == f.content and mode == f.mode:
            continue
        records.append({"kind": "file", "path": path, "before": text(now), "after": text(f.content),
                        "mode": f.mode, "folders": missing_folders(path)})
    for link in plan.links:
        now = os.readlink(link.path) if os.path.islink(link.path) else None
        if now == link.target:
            continue
        if now is None and os.path.lexists(link.path):
            raise Refused(f"{shown(link.path)} is there and is not a symbolic link; move it away "
                          "first; nothing was changed")
        records.append({"kind": "link", "path": link.path, "before": now, "after": link.target,
                        "folders": missing_folders(link.path)})
    for s in plan.settings:
        if gsettings.get(s.schema, s.key) == s.value:
            continue
        records.append({"kind": "gsetting", "schema": s.schema, "key": s.key,
                        "before": gsettings.user_value(s.schema, s.key), "after": s.value})
    return records, {p: tuple(c) for p, c in contents.items() if c[0] != c[1]}


def describe(records, places):
    """One line per change: file, key, before -> after."""
    lines = []
    for r in records:
        if r["kind"] == "gsetting":
            where = "GSettings"
        else:
            where = places.shown(r["path"])
        if r["kind"] in ("file",):
            before = "(none)" if r["before"] is None else f"{len(raw(r['before']))} bytes"
            after = f"{len(raw(r['after']))} bytes, mode {r['mode']:04o}"
        else:
            before, after = value_shown(r["before"], r["kind"]), value_shown(r["after"], r["kind"])
        lines.append(f"  {where}: {key_name(r)}: {before} -> {after}")
    return lines


def commit(plan, places, client, partners=(), dry_run=False):
    """Applies the plan, all or nothing. Returns the records of what changed
    (for --dry-run, of what would change, nothing written)."""
    records, contents = plan_records(plan, places, client, partners)
    claims = []
    if plan.claims:
        taken = claims_of(places, client, partners)
        mine = Record(places, client).load()
        own = {(r["path"], hkey(r["key"])) for run in (mine or {}).get("runs", []) for r in run["records"]
               if r["kind"] == "key"}
        for e in plan.claims:
            path = real_target(e.path)
            if (path, hkey(e.key)) in taken and (path, hkey(e.key)) not in own:
                claims.append({"kind": "key", "path": path, "format": e.fmt, "key": e.key, "before": None,
                               "after": text(e.value), "claim": True})
    if dry_run or (not records and not claims):
        return records + claims
    for path in contents:
        check_writable(path)
    for r in records:
        if r["kind"] == "file":
            check_writable(r["path"])

    record = Record(places, client)
    manifest = record.load()
    if manifest is not None and manifest["version"] == 1:
        raise Refused(f"an earlier release's set-up of {client} is recorded in {shown(record.folder)}: "
                      f"undo it first (frasalinda-launcher --mail-client {client} --undo), then run this "
                      "again; nothing was changed")
    fresh = manifest is None
    if fresh:
        manifest = {"version": 2, "made": missing_folders(record.manifest)[1:], "runs": []}
    earlier = read_bytes(record.manifest)
    run = {"files": [], "records": records + claims}
    try:
        os.makedirs(record.folder, mode=0o700, exist_ok=True)
        for path, (old, new) in contents.items():
            entry = {"path": path, "copy": None, "written": digest(new)}
            if old is not None:
                entry["copy"] = record.next_copy({"runs": manifest["runs"] + [run]})
                write_atomically(record.copy_path(entry["copy"]), old, 0o600,
                                 owner=(os.geteuid(), os.getegid()))
            run["files"].append(entry)
        manifest["runs"].append(run)
        record.save(manifest)
    except OSError as e:
        if fresh:
            record.forget(manifest["made"])
        raise Refused(f"cannot keep a backup in {shown(record.folder)}: {strerror(e)}; nothing was changed")

    transaction = Transaction()
    done_settings = []
    try:
        for path, (old, new) in contents.items():
            transaction.write(path, new)
        for r in records:
            if r["kind"] == "file":
                transaction.write(r["path"], raw(r["after"]), r["mode"])
            elif r["kind"] == "link":
                transaction.link(r["path"], r["after"])
        for r in records:
            if r["kind"] == "gsetting":
                gsettings.put(r["schema"], r["key"], r["after"])
                done_settings.append(r)
        if plan.verify:
            plan.verify()
    except (OSError, Refused) as e:
        transaction.roll_back()
        for r in reversed(done_settings):
            try:
                gsettings.put(r["schema"], r["key"], r["before"])
            except Refused:
                pass
        if fresh:
            record.forget(manifest["made"])
        else:
            try:
                write_atomically(record.manifest, earlier, 0o600)
            except OSError:
                pass
        if isinstance(e, Refused):
            raise
        where = getattr(e, "filename", None)
        raise Refused(f"cannot write {shown(where) if where else 'the settings'}: {strerror(e)}; "
                      "nothing was changed")
    return records + claims


# --- Undoing ------------------------------------------------------------------------------


def undo(places, client, partners=()):
    """Puts back what the set-ups recorded; returns the message."""
    record = Record(places, client)
    manifest = record.load()
    if manifest is None:
        return f"{client}: nothing to undo (no set-up by Frasalinda is recorded)"
    if manifest["version"] == 1:
        return undo_v1(places, client, record, manifest)
    shared = claims_of(places, client, partners)
    contents = {}   # path -> [now, new]
    left, kept_for_other, others = [], [], []
    mode_of = {}

    def current(path):
        if path not in contents:
            data = read_bytes(path)
            contents[path] = [data, data]
        return contents[path][1]

    for run in reversed(manifest["runs"]):
        keyed = [r for r in run["records"] if r["kind"] == "key"]
        for f in run["files"]:
            path = f["path"]
            now = current(path)
            mine = [r for r in keyed if r["path"] == path]
            is_shared = any((path, hkey(r["key"])) in shared for r in mine)
            if not is_shared and now is not None and digest(now) == f["written"]:
                if f["copy"] is None:
                    contents[path][1] = None
                else:
                    copy = read_bytes(record.copy_path(f["copy"]))
                    if copy is None:
                        raise Refused(f"the backup {shown(record.copy_path(f['copy']))} of "
                                      f"{shown(path)} is missing; nothing was changed")
                    contents[path][1] = copy
                for r in mine:
                    r["done"] = True
        for r in reversed(keyed):
            if r.get("done"):
                continue
            path = r["path"]
            if (path, hkey(r["key"])) in shared:
                kept_for_other.append(r)
                continue
            now = current(path)
            fmt = FORMATS[r["format"]]
            if now is not None and fmt.get(now, r["key"]) == raw(r["after"]):
                contents[path][1] = fmt.put(now, r["key"], raw(r["before"]))
            else:
                left.append(r)
        for r in reversed(run["records"]):
            if r["kind"] == "file":
                path = r["path"]
                now = current(path)
                if now == raw(r["after"]):
                    contents[path][1] = raw(r["before"])
                    if r["before"] is not None:
                        mode_of[path] = None
                else:
                    left.append(r)
            elif r["kind"] == "link":
                now = os.readlink(r["path"]) if os.path.islink(r["path"]) else None
                if now == r["after"]:
                    others.append(r)
                else:
                    left.append(r)
            elif r["kind"] == "gsetting":
                if gsettings.get(r["schema"], r["key"]) == r["after"]:
                    others.append(r)
                else:
                    left.append(r)

    changes = {p: c for p, c in contents.items() if c[0] != c[1]}
    for path, (now, new) in changes.items():
        if new is not None and now is not None:
            check_writable(path)
    transaction = Transaction()
    try:
        for path, (now, new) in changes.items():
            if new is None:
                transaction.remove(path)
            else:
                transaction.write(path, new)
        for r in others:
            if r["kind"] == "link":
                if r["before"] is None:
                    transaction.remove(r["path"])
                else:
                    transaction.link(r["path"], r["before"])
        for r in others:
            if r["kind"] == "gsetting":
                gsettings.put(r["schema"], r["key"], r["before"])
    except (OSError, Refused) as e:
        transaction.roll_back()
        reason = strerror(e) if isinstance(e, OSError) else str(e)
        raise Refused(f"cannot put the settings back: {reason}; nothing was changed")
    # Folders the set-up made for files it created go with them.
    for run in manifest["runs"]:
        for r in run["records"]:
            if r["kind"] in ("file", "link") and r["before"] is None and r not in left:
                for folder in r.get("folders", []):
                    try:
                        os.rmdir(folder)
                    except OSError:
                        break
    touched = sorted({places.shown(p) for p in changes} |
                     {places.shown(r["path"]) for r in others if r["kind"] == "link"} |
                     {f"GSettings {r['schema']} {r['key']}" for r in others if r["kind"] == "gsetting"})
    message = f"{client}: put back as it was before: {', '.join(touched) if touched else 'nothing to change'}"
    if kept_for_other:
        names = ", ".join(sorted({places.shown(r["path"]) for r in kept_for_other}))
        partner = ", ".join(p for p in partners if p != client)
        message += f"; the signature line in {names} stays: {partner}'s set-up uses it too"
    if left:
        aside = record.keep_aside()
        names = "; ".join(f"{places.shown(r['path']) if 'path' in r else 'GSettings'} {key_name(r)}"
                          for r in left)
        message += (f"; left as they are now, since they changed after the set-up: {names}; "
                    f"the files as they were before the set-up are kept in {shown(aside)}")
    else:
        record.forget(manifest.get("made", []))
    return message


# --- Undoing an earlier release's set-up (whole-file copies) -----------------------------------

# The lines an earlier release's set-up wrote: a file that differs from its
# copy in these alone is still as that set-up left it.
V1_OWN = re.compile(rb"^\s*(set signature=.*firma\.txt.*"
                    rb"|user_pref\(\"(mail\.identity\.[^\"]+\.(attach_signature|sig_file|sig_file-rel)"
                    rb"|mailnews\.wraplength)\".*"
                    rb"|(signature_type|signature_path|auto_signature|linewrap_length|linewrap_auto"
                    rb"|SignatureUid|Signature Type|Signature File(\[\$e\])?|Signature Enabled|word-wrap"
                    rb"|break-at)=.*|\[Composer\]|)\s*$")


def _only_own_lines(old, new):
    import difflib
    a, b = old.split(b"\n"), new.split(b"\n")
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag != "equal":
            if not all(V1_OWN.match(line) for line in a[i1:i2] + b[j1:j2]):
                return False
    return True


def undo_v1(places, client, record, manifest):
    plans = []
    for entry in manifest["files"]:
        path = entry["path"]
        now = _state(path)
        if entry["state"] == "file":
            copy_path = record.copy_path(entry["copy"])
            copy = read_bytes(copy_path)
            if copy is None:
                raise Refused(f"the backup {shown(copy_path)} of {shown(path)} is missing; nothing was changed")
            if now is not None and now[0] == "file" and not _only_own_lines(copy, now[1]):
                raise Refused(f"{places.shown(path)} changed since the set-up; putting back the copy "
                              f"would lose those changes, so nothing was changed; the file as it was "
                              f"before the set-up is {shown(copy_path)}")
            plans.append((path, ("file", copy, entry["mode"])))
        elif entry["state"] == "link":
            plans.append((path, ("link", entry["target"])))
        else:
            if now is not None and now[0] == "file" and b"firma" not in now[1] and b"Frasalinda" not in now[1]:
                raise Refused(f"{places.shown(path)} changed since the set-up made it; nothing was changed")
            plans.append((path, None))
    transaction = Transaction()
    try:
        for path, state in plans:
            if state is None:
                transaction.remove(path)
            elif state[0] == "link":
                transaction.link(path, state[1])
            else:
                transaction.write(real_target(path), state[1], state[2])
        for entry in manifest["files"]:
            for folder in entry.get("folders", []):
                try:
                    os.rmdir(folder)
                except OSError:
                    break
        for s in manifest.get("settings", []):
            if s["value"] is None or gsettings.get(s["schema"], s["key"]) != s["value"]:
                gsettings.put(s["schema"], s["key"], s["value"])
    except (OSError, Refused) as e:
        transaction.roll_back()
        reason = strerror(e) if isinstance(e, OSError) else str(e)
        raise Refused(f"cannot put the settings back: {reason}; nothing was changed")
    record.forget(manifest.get("made", []))
    return f"{client}: put back as it was before: {', '.join(places.shown(p) for p, _ in plans)}"
