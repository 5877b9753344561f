# SPDX-License-Identifier: GPL-3.0-or-later
"""Setting a client up: each group of the plan is compared by meaning with
what the files say now; a group that already means what the set-up wants is
left alone. The rest is recorded (record), then written all or nothing
(transaction), then the client is asked what it will really use (verify)."""

import os
import stat

from . import gsettings
from .errors import Refused
from .files import HomeLock, check_writable, missing_folders, read_bytes, real_target, strerror, write_atomically
from .formats import FORMATS, shown_text
from .plan import KEEP
from .groups import Contents, View, plain_meaning, raw, text
from .record import (FileChange, FileWrite, GroupRecord, KeyChange, LinkChange, Manifest, Record, Run,
                     SettingChange, digest, now)
from .transaction import Transaction


def meaning(module, group, view, places):
    if group.kind == "wrap" or not hasattr(module, "meaning"):
        return plain_meaning(group, view)
    return module.meaning(group, view, places)


def recorded(group, contents):
    """The group as a record: every key with its value now and the value
    the set-up gives it (unchanged ones too, so that the group's meaning can
    be read again later), and the new contents of its files."""
    rec = GroupRecord(group.kind, group.who, dict(group.context), claim=False)
    trial = {}
    for e in group.edits:
        path = real_target(e.path)
        current = trial[path] if path in trial else contents.now(path)
        fmt = FORMATS[e.fmt]
        before = fmt.get(current or b"", e.key)
        value = before if e.value is KEEP else e.value
        if before != value:
            trial[path] = fmt.put(current or b"", e.key, value)
        rec.keys.append(KeyChange(path, e.fmt, e.key, e.role, text(before), text(value), e.value is KEEP))
    for f in group.files:
        path = real_target(f.path)
        current = read_bytes(path)
        mode = stat.S_IMODE(os.stat(path).st_mode) if current is not None else None
        if current != f.content or mode != f.mode:
            rec.files.append(FileChange(path, f.role, text(current), text(f.content), f.mode, missing_folders(path)))
    for ln in group.links:
        current = os.readlink(ln.path) if os.path.islink(ln.path) else None
        if current is None and os.path.lexists(ln.path):
            raise Refused(f"{shown_text(ln.path)} is there and is not a symbolic link; move it away first; "
                          "nothing was changed")
        if current != ln.target:
            rec.links.append(LinkChange(ln.path, ln.role, current, ln.target, missing_folders(ln.path)))
    for s in group.settings:
        if gsettings.get(s.schema, s.key) != s.value:
            rec.settings.append(SettingChange(s.schema, s.key, s.role, gsettings.user_value(s.schema, s.key),
                                              s.value))
    return rec, trial


def changes(rec):
    """Whether the record changes anything at all."""
    return (any(k.before != k.after for k in rec.keys) or rec.files or rec.links or rec.settings)


def partner_lines(places, client, partners):
    """(path, key) of each line another client's set-up recorded (mutt and
    neomutt may share one file)."""
    found = set()
    for other in partners:
        if other == client:
            continue
        try:
            m = Record(places, other).load()
        except Refused:
            continue
        for run in (m.runs if m else []):
            for g in run.groups:
                for k in g.keys:
                    if k.format == "muttrc":
                        found.add((k.path, str(k.key)))
    return found


def own_lines(manifest):
    return {(k.path, str(k.key)) for run in (manifest.runs if manifest else []) for g in run.groups
            for k in g.keys if k.format == "muttrc"}


def plan_groups(plan, places, client, module, partners, manifest):
    """The records of the groups that change, and the files' new contents."""
    contents = Contents()
    out = []
    for group in plan.groups:
        rec, trial = recorded(group, contents)
        now_view = View(rec, "now", contents)
        after_view = View(rec, "after")
        if meaning(module, rec, now_view, places) == meaning(module, rec, after_view, places) or not changes(rec):
            if group.claim:
                taken = partner_lines(places, client, partners)
                mine = own_lines(manifest)
                lines = {(k.path, str(k.key)) for k in rec.keys}
                if lines & taken and not lines & mine:
                    # The line is the other client's set-up's: this one's undo
                    # takes it away once that one no longer records it.
                    rec.claim = True
                    for k in rec.keys:
                        k.before = None
                    out.append(rec)
            continue
        for path, data in trial.items():
            contents.set(path, data)
        out.append(rec)
    return out, contents


def describe(records, places):
    """One line per change: file, key, before -> after."""
    lines = []
    for g in records:
        for k in g.keys:
            if k.before == k.after:
                continue
            fmt = FORMATS[k.format]
            name = f"[{k.key[0]}] {k.key[1]}" if isinstance(k.key, list) else (
                "the signature line" if k.format == "muttrc" else k.key)
            shown = [("(none)" if v is None else shown_text(fmt.shown(raw(v)))) for v in (k.before, k.after)]
            lines.append(f"  {places.shown(k.path)}: {name}: {shown[0]} -> {shown[1]}")
        for f in g.files:
            before = "(none)" if f.before is None else f"{len(raw(f.before))} bytes"
            lines.append(f"  {places.shown(f.path)}: (the file): {before} -> {len(raw(f.after))} bytes, "
                         f"mode {f.mode:04o}")
        for ln in g.links:
            lines.append(f"  {places.shown(ln.path)}: (the link): {shown_text(ln.before or '(none)')} -> "
                         f"{shown_text(ln.after)}")
        for s in g.settings:
            lines.append(f"  GSettings: {s.schema} {s.key}: {s.before or '(default)'} -> {s.after}")
    return lines


def forget_run(record, run, fresh, manifest, earlier, earlier_mode):
    """The record as it was before a run that failed."""
    if fresh:
        record.forget(manifest.made)
        return
    for f in run.files:
        if f.copy:
            try:
                os.unlink(record.copy_path(f.copy))
            except OSError:
                pass
    try:
        write_atomically(record.manifest, earlier, earlier_mode)
    except OSError:
        pass


def commit(plan, places, client, module, partners=(), dry_run=False):
    """Applies the plan, all or nothing. Returns the group records of what
    changed (for --dry-run, of what would change; nothing written)."""
    record = Record(places, client)
    with HomeLock(places.home):
        manifest = record.load()
        records, contents = plan_groups(plan, places, client, module, partners, manifest)
        if dry_run or not records:
            return records
        written = contents.changed()
        for path in written:
            check_writable(path)
        for g in records:
            for f in g.files:
                check_writable(f.path)

        fresh = manifest is None
        if fresh:
            manifest = Manifest(made=missing_folders(record.manifest)[1:])
        earlier = read_bytes(record.manifest)
        earlier_mode = stat.S_IMODE(os.stat(record.manifest).st_mode) if earlier is not None else 0o600
        run = Run(now(), records)
        try:
            os.makedirs(record.folder, mode=0o700, exist_ok=True)
            for path, (old, new) in written.items():
                name = None
                if old is not None:
                    name = record.next_copy(Manifest(runs=manifest.runs + [run]), path)
                    write_atomically(record.copy_path(name), old, 0o600, owner=(os.geteuid(), os.getegid()))
                run.files.append(FileWrite(path, name, digest(new)))
            manifest.runs.append(run)
            record.save(manifest)
        except OSError as e:
            forget_run(record, run, fresh, manifest, earlier, earlier_mode)
            raise Refused(f"cannot keep the record in {places.shown(record.folder)}: {strerror(e)}; "
                          "nothing was changed")

        transaction = Transaction(places)
        try:
            for path, (old, new) in written.items():
                transaction.write(path, new, expect=old)
            for g in records:
                for f in g.files:
                    transaction.write(f.path, raw(f.after), f.mode, check=False)
                for ln in g.links:
                    transaction.link(ln.path, ln.after)
            for g in records:
                for s in g.settings:
                    transaction.setting(s.schema, s.key, s.after, s.before)
            if plan.verify:
                plan.verify()
        except Exception as e:
            # Whatever stops a run half way, everything goes back as it was.
            transaction.roll_back()
            forget_run(record, run, fresh, manifest, earlier, earlier_mode)
            reason = str(e) if isinstance(e, Refused) else f"failed: {type(e).__name__}: {e}"
            raise Refused(reason if "nothing was changed" in reason else reason + "; nothing was changed")
    return records
