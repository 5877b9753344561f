# SPDX-License-Identifier: GPL-3.0-or-later
"""KMail: the identity's signature keys in emailidentities, the composer's
wrap in kmail2rc (KDE key files). KMail's identity dialog writes a path in
the home folder as Signature File[$e]=$HOME/...: the same file."""

import os
import re
import sys

from ..files import read_bytes
from ..formats import FORMATS, checked_text, keyfile_escape, keyfile_unescape
from ..groups import same_file
from ..places import shown
from ..plan import KEEP, Edit, Group, Plan
from .common import Identity, already, choose, kept_wrap, no_account, number, signature_source

PROCESSES = ("kmail", "kontact")
RUNNING = "it writes its settings while it runs"
# KMail 22.12 wraps at 78 whatever wider break-at it is given (a wider quote
# needs its word wrap off).
MAX_WRAP = 78
KDE = FORMATS["kde"]


def read(places):
    path = os.path.join(places.config, "emailidentities")
    data = read_bytes(path, "settings file") or b""
    general = KDE.entries(data, "General") or {}
    default = keyfile_unescape(general.get("Default Identity"))
    ids = []
    for name in KDE.group_names(data):
        if name.startswith("Identity #"):
            entries = KDE.entries(data, name)
            email = keyfile_unescape(entries.get("Email Address"))
            if email:
                ids.append(Identity(email, keyfile_unescape(entries.get("Identity")),
                                    handle=(name, keyfile_unescape(entries.get("uoid")) == default)))
    if not ids:
        raise no_account("kmail")
    for i in ids:
        i.done = already(sys.modules[__name__], signature_group(places, path, i), places)
    return path, ids


def signature_group(places, path, identity):
    group = identity.handle[0]
    firma = keyfile_escape(checked_text(places.firma, "the path of firma.txt"))
    return Group("signature", identity.address, edits=[
        Edit(path, "kde", [group, "Signature Type"], b"=file", "type"),
        Edit(path, "kde", [group, "Signature File"], b"=" + firma, "file"),
        Edit(path, "kde", [group, "Signature Enabled"], b"=true", "enabled"),
        Edit(path, "kde", [group, "Inline Signature"], KEEP, "inline")])


def value(view, role):
    """(text, marked for expansion) of a key as KDE reads it."""
    raw = view.key(role)
    if raw is None:
        return None, False
    marker, _, rest = raw.partition(b"=")
    return keyfile_unescape(rest), b"$e" in marker


def expanded(text, places):
    """A [$e] value as KDE expands it: $HOME, ${HOME} and other variables."""
    def one(m):
        name = m.group(1) or m.group(2)
        return places.home if name == "HOME" else os.environ.get(name, "")
    return re.sub(r"\$(?:\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*))", one, text)


def meaning(group, view, places):
    kind = (value(view, "type")[0] or "").strip().lower()
    enabled, _ = value(view, "enabled")
    on = (enabled.strip().lower() == "true") if enabled is not None else kind not in ("", "none", "disabled")
    if not on or kind in ("", "none", "disabled"):
        return ("off",)
    if kind == "inline":
        return ("inline", value(view, "inline")[0] or "")
    path, marked = value(view, "file")
    path = expanded(path or "", places) if marked else (path or "")
    if path.startswith("~/"):
        path = os.path.join(places.home, path[2:])
    if kind == "command":
        return ("command", path)
    return ("file", same_file(path)) if path else ("off",)


def describe(group, m, places):
    if group.kind != "signature":
        return None
    if m[0] == "off":
        return "the signature off"
    if m[0] == "inline":
        return "your own signature written in KMail"
    return signature_source(m, places)


def identities(places):
    return read(places)[1]


def plan(client, places, identity, widths, keep_wrap):
    path, ids = read(places)
    default = next((n for n, i in enumerate(ids) if i.handle[1]), 0)
    chosen = choose(client, ids, identity, default)
    groups = [signature_group(places, path, chosen)]
    groups[0].who = chosen.label(ids)
    kmailrc = os.path.join(places.config, "kmail2rc")
    values = KDE.entries(read_bytes(kmailrc, "settings file") or b"", "Composer") or {}
    width = number(values.get("break-at", b""), 78, f"break-at in {shown(kmailrc)}")
    wraps = values.get("word-wrap", b"true").strip() != b"false"
    target = widths.longest
    if not wraps:
        wrap = "word wrap is off, so no quote is broken"
    elif target <= width:
        wrap = f"wrap width {width}, so no quote is broken"
    elif keep_wrap:
        wrap = kept_wrap(widths, width, "KMail")
    elif target > MAX_WRAP:
        groups.append(Group("wrap", "word wrap", edits=[Edit(kmailrc, "kde", ["Composer", "word-wrap"],
                                                             b"=false", "wrap")]))
        wrap = (f"word wrap turned off (KMail wraps at {MAX_WRAP} at most, the longest "
                f"line is {target}), so no quote is broken; your own lines are no longer wrapped "
                "either (--keep-wrap leaves wrapping on)")
    else:
        groups.append(Group("wrap", "wrap width", edits=[Edit(kmailrc, "kde", ["Composer", "break-at"],
                                                              f"={target}".encode(), "width")]))
        wrap = (f"wrap width {width} -> {target}, so no quote is broken; your own lines are now "
                f"wrapped at {target} too (--keep-wrap leaves the width as it was)")
    others = [(i.label(ids), i.done) for i in ids if i is not chosen]
    return Plan(chosen.label(ids), wrap, groups=groups, others=others)
