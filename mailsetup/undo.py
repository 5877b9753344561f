# SPDX-License-Identifier: GPL-3.0-or-later
"""Undoing a client's set-ups, group by group, newest first: a group that
still means what the set-up made it mean, in whatever spelling the client
has since written, goes back whole to what it was before; a group the user
has since made their own is left whole, and said so. The record stays as
long as anything of the set-up is left."""

import os

from . import gsettings
from .errors import Refused
from .files import HomeLock, check_writable, read_bytes
from .formats import FORMATS
from .groups import Contents, View, raw
from .record import Manifest, Record, digest
from .setup import meaning, partner_lines
from .transaction import Transaction

OURS, THEIRS, REMAINS = "ours", "theirs", "remains"


def phrase(module, group, m, places):
    if hasattr(module, "describe"):
        found = module.describe(group, m, places)
        if found:
            return found
    if group.kind == "wrap":
        values = [(v.decode("utf-8", "backslashreplace") if isinstance(v, bytes) else v).lstrip("=")
                  for v in m if v is not None]
        return ("your own value " + ", ".join(values)) if values else "the default"
    return "the settings"


def verdict(module, group, contents, places):
    """(OURS|THEIRS|REMAINS, sentence) for one recorded group."""
    if hasattr(module, "verdict"):
        found = module.verdict(group, View(group, "now", contents), places)
        if found:
            return found
    now = meaning(module, group, View(group, "now", contents), places)
    after = meaning(module, group, View(group, "after"), places)
    if now == after:
        before = meaning(module, group, View(group, "before"), places)
        return OURS, f"{group.who}: put back as before the set-up: {phrase(module, group, before, places)}"
    return THEIRS, f"{group.who}: left {phrase(module, group, now, places)} as you chose it"


def whole_files(run, verdicts, start, contents, record):
    """The files this run wrote that still hold exactly what it wrote, and
    whose groups all go back: each is put back whole from its copy (or goes,
    when the run made it), so that not one byte differs. A copy that is
    missing leaves the file to be put back key by key."""
    for f in run.files:
        touching = [what for group, what in verdicts if any(k.path == f.path for k in group.keys)]
        if not touching or any(what != OURS for what in touching):
            continue
        if digest(start[f.path]) != f.written:
            continue
        if f.copy is None:
            contents.set(f.path, None)
        else:
            copy = read_bytes(record.copy_path(f.copy))
            if copy is None:
                continue
            contents.set(f.path, copy)


def put_back(group, contents, transaction_steps):
    # Every key of the group goes back, those the client wrote since among
    # them (Thunderbird's sig_file-rel at its first compose).
    for k in group.keys:
        fmt = FORMATS[k.format]
        current = contents.now(k.path) or b""
        if k.observed:
            continue
        # A muttrc line is the set-up's wherever it stands, last or not.
        if fmt.get(current, k.key) == raw(k.before) and not (k.format == "muttrc" and k.before is None):
            continue
        contents.set(k.path, fmt.put(current, k.key, raw(k.before)))
    for f in group.files:
        # A file the set-up wrote goes back only while it is as written.
        if not os.path.islink(f.path) and contents_of(f.path) == raw(f.after):
            transaction_steps.append(("file", f))
    for ln in group.links:
        if os.path.islink(ln.path) and os.readlink(ln.path) == ln.after:
            transaction_steps.append(("link", ln))
    for s in group.settings:
        if gsettings.get(s.schema, s.key) == s.after:
            transaction_steps.append(("setting", s))


def contents_of(path):
    return read_bytes(path)


def undo(places, client, module, partners=()):
    """Puts back what the set-ups recorded; returns the message."""
    record = Record(places, client)
    with HomeLock(places.home):
        manifest = record.load()
        if manifest is None:
            return f"{client}: nothing to undo (no set-up by Frasalinda is recorded)"
        shared = partner_lines(places, client, partners)
        contents = Contents()
        said, steps, kept_runs, left_theirs = [], [], [], False
        for run in reversed(manifest.runs):
            remaining, verdicts = [], []
            start = {f.path: contents.now(f.path) for f in run.files}
            for group in reversed(run.groups):
                lines = {(k.path, str(k.key)) for k in group.keys if k.format == "muttrc"}
                if lines & shared:
                    other = " and ".join(p for p in partners if p != client)
                    names = ", ".join(sorted(places.shown(p) for p, _ in lines))
                    said.append(f"{group.who}: the signature line in {names} stays: {other}'s set-up uses it too")
                    verdicts.append((group, "shared"))
                    continue
                what, sentence = verdict(module, group, contents, places)
                said.append(sentence)
                verdicts.append((group, what))
                if what == OURS:
                    put_back(group, contents, steps)
                elif what == THEIRS:
                    left_theirs = True
                elif what == REMAINS:
                    remaining.append(group)
            whole_files(run, verdicts, start, contents, record)
            if remaining:
                run.groups = list(reversed(remaining))
                kept_runs.insert(0, run)

        changed = contents.changed()
        for path, (old, new) in changed.items():
            if old is not None:
                check_writable(path)
        created = {f.path for run in manifest.runs for f in run.files if f.copy is None}
        aside = None
        if left_theirs and not kept_runs and any(f.copy for run in manifest.runs for f in run.files):
            aside = record.set_aside(manifest)
        transaction = Transaction(places)
        try:
            for path, (old, new) in changed.items():
                if path in created and not new:
                    transaction.remove(path)
                else:
                    transaction.write(path, new, expect=old)
            for kind, item in steps:
                if kind == "file":
                    if item.before is None:
                        transaction.remove(item.path, item.folders)
                    else:
                        transaction.write(item.path, raw(item.before), check=False)
                elif kind == "link":
                    if item.before is None:
                        transaction.remove(item.path, item.folders)
                    else:
                        transaction.link(item.path, item.before)
            for kind, item in steps:
                if kind == "setting":
                    transaction.setting(item.schema, item.key, item.before, item.after)
            if kept_runs:
                record.save(Manifest(manifest.version, manifest.made, kept_runs))
        except Exception as e:
            transaction.roll_back()
            if aside:
                record.put_back(aside)
            reason = str(e) if isinstance(e, Refused) else f"{type(e).__name__}: {e}"
            raise Refused(f"cannot put the settings back: {reason}; nothing was changed")
        if not kept_runs and aside is None:
            record.forget(manifest.made)

    lines = [f"{client}: undone"] + ["  " + s for s in said]
    files = sorted(places.shown(p) for p in changed)
    if files:
        lines.append("  changed only these settings in " + ", ".join(files)
                     + "; everything else in them is as you have it")
    if aside:
        lines.append(f"  the files as they were before the set-up are kept in {places.shown(aside)} "
                     "(copies.txt says which is which)")
    if kept_runs:
        lines.append(f"  what is left of the set-up stays recorded: run {client_command(client)} "
                     "again once it is free")
    return "\n".join(lines)


def client_command(client):
    return f"frasalinda-launcher --mail-client {client} --undo"
