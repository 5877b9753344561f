# SPDX-License-Identifier: GPL-3.0-or-later
"""KMail: the identity's Signature Type, File and Enabled in emailidentities,
the composer's wrap in kmail2rc (KDE key files)."""

import os

from ..engine import Edit, Plan
from ..files import read_bytes
from ..formats import FORMATS, checked_text, keyfile_escape, keyfile_unescape
from ..places import shown
from .common import choose, kept_wrap, no_account, number

PROCESSES = ("kmail", "kontact")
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
                ids.append((email, name, keyfile_unescape(entries.get("uoid")) == default, entries))
    if not ids:
        raise no_account("kmail")
    return path, ids


def takes_firma(entries, places):
    return (keyfile_unescape(entries.get("Signature Type")) == "file"
            and keyfile_unescape(entries.get("Signature File")) == places.firma
            and keyfile_unescape(entries.get("Signature Enabled")) == "true")


def identities(places):
    return [(e, takes_firma(x, places)) for e, _, _, x in read(places)[1]]


def plan(client, places, identity, widths, keep_wrap):
    path, ids = read(places)
    default = next((n for n, i in enumerate(ids) if i[2]), 0)
    email, group, _, _ = choose(client, ids, identity, default)
    firma = keyfile_escape(checked_text(places.firma, "the path of firma.txt"))
    edits = [Edit(path, "kde", [group, "Signature Type"], b"file"),
             Edit(path, "kde", [group, "Signature File"], firma),
             Edit(path, "kde", [group, "Signature Enabled"], b"true")]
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
        edits.append(Edit(kmailrc, "kde", ["Composer", "word-wrap"], b"false"))
        wrap = (f"word wrap turned off (KMail wraps at {MAX_WRAP} at most, the longest "
                f"line is {target}), so no quote is broken; your own lines are no longer wrapped "
                "either (--keep-wrap leaves wrapping on)")
    else:
        edits.append(Edit(kmailrc, "kde", ["Composer", "break-at"], str(target).encode()))
        wrap = (f"wrap width {width} -> {target}, so no quote is broken; your own lines are now "
                f"wrapped at {target} too (--keep-wrap leaves the width as it was)")
    others = [(e, takes_firma(x, places)) for e, g, _, x in ids if g != group]
    return Plan(email, wrap, edits=edits, others=others)
