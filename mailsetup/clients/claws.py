# SPDX-License-Identifier: GPL-3.0-or-later
"""Claws Mail: the account's signature keys in accountrc, the wrap width in
clawsrc. Its rc values are the rest of the line, with no escapes."""

import os
import sys

from ..files import read_bytes
from ..formats import FORMATS, checked_text, claws_value
from ..groups import same_file
from ..plan import KEEP, Edit, Group, Plan
from .common import Identity, already, choose, kept_wrap, no_account, number, raised, signature_source

PROCESSES = ("claws-mail",)
RUNNING = "it rewrites its settings when it quits"
# Claws Mail's settings page stops at 1024.
MAX_WRAP = 1024

RC = FORMATS["rc"]


def accounts(places):
    """accountrc's path and its accounts, the default first."""
    accountrc = os.path.join(places.home, ".claws-mail", "accountrc")
    data = read_bytes(accountrc, "settings file")
    found = []
    for name in RC.group_names(data or b""):
        if name.startswith("Account: "):
            entries = RC.entries(data, name)
            address = (entries.get("address") or b"").decode("utf-8", "surrogateescape").strip()
            label = (entries.get("account_name") or b"").decode("utf-8", "surrogateescape").strip()
            default = entries.get("is_default", b"0").strip() not in (b"", b"0")
            found.append(Identity(address or name, label, handle=(name, default)))
    found.sort(key=lambda a: not a.handle[1])
    module = sys.modules[__name__]
    for i in found:
        i.done = already(module, signature_group(places, accountrc, i), places)
    return accountrc, found


def signature_group(places, accountrc, identity):
    group = identity.handle[0]
    firma = claws_value(checked_text(places.firma, "the path of firma.txt"))
    return Group("signature", identity.address, edits=[
        Edit(accountrc, "rc", [group, "signature_type"], b"0", "type"),  # from a file
        Edit(accountrc, "rc", [group, "signature_path"], firma, "path"),
        Edit(accountrc, "rc", [group, "auto_signature"], b"1", "auto"),
        Edit(accountrc, "rc", [group, "signature_text"], KEEP, "text")])


def meaning(group, view, places):
    auto = (view.key("auto") or b"1").strip()
    if auto == b"0":
        return ("off",)
    kind = (view.key("type") or b"0").strip()
    path = (view.key("path") or b"").decode("utf-8", "surrogateescape")
    if kind == b"2":
        return ("text", (view.key("text") or b"").decode("utf-8", "surrogateescape"))
    if kind == b"1":
        return ("command", path)
    if path.startswith("~/"):
        path = os.path.join(places.home, path[2:])
    return ("file", same_file(path)) if path else ("off",)


def describe(group, m, places):
    if group.kind != "signature":
        return None
    if m[0] == "off":
        return "no automatic signature"
    if m[0] == "text":
        return "your own signature text"
    return signature_source(m, places)


def identities(places):
    _, found = accounts(places)
    if not found:
        raise no_account("claws-mail")
    return found


def plan(client, places, identity, widths, keep_wrap):
    accountrc, found = accounts(places)
    if not found:
        raise no_account(client)
    chosen = choose(client, found, identity, 0, "account")
    groups = [signature_group(places, accountrc, chosen)]
    groups[0].who = chosen.label(found)

    clawsrc = os.path.join(places.home, ".claws-mail", "clawsrc")
    values = RC.entries(read_bytes(clawsrc, "settings file") or b"", "Common") or {}
    width = number(values.get("linewrap_length", b""), 72, f"linewrap_length in {clawsrc}")
    auto = values.get("linewrap_auto", b"1").strip() not in (b"0", b"")
    if not auto:
        wrap = "automatic wrapping is off, so no quote is broken"
    elif widths.longest <= width:
        wrap = f"wrap width {width} already holds the longest line ({widths.longest})"
    elif keep_wrap:
        wrap = kept_wrap(widths, width, "Claws Mail")
    elif widths.longest <= MAX_WRAP:
        groups.append(Group("wrap", "wrap width", edits=[
            Edit(clawsrc, "rc", ["Common", "linewrap_length"], str(widths.longest).encode(), "width")]))
        wrap = raised(width, widths.longest)
    else:
        groups.append(Group("wrap", "automatic wrapping", edits=[
            Edit(clawsrc, "rc", ["Common", "linewrap_auto"], b"0", "auto")]))
        wrap = (f"automatic wrapping turned off: the longest line ({widths.longest}) is wider "
                f"than Claws Mail's widest wrap ({MAX_WRAP}), so no quote is broken; your own lines "
                "are no longer wrapped either (--keep-wrap leaves wrapping on)")
    others = [(i.label(found), i.done) for i in found if i is not chosen]
    return Plan(chosen.label(found), wrap, groups=groups, others=others)
