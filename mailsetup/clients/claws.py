# SPDX-License-Identifier: GPL-3.0-or-later
"""Claws Mail: the account's signature keys in accountrc, the wrap width in
clawsrc. Its rc values are the rest of the line, with no escapes."""

import os

from ..engine import Edit, Plan
from ..files import read_bytes
from ..formats import FORMATS, checked_text, claws_value
from .common import choose, kept_wrap, no_account, number, raised

PROCESSES = ("claws-mail",)
# Claws Mail's settings page stops at 1024.
MAX_WRAP = 1024

RC = FORMATS["rc"]


def accounts(places):
    """(address, group, entries) of each account, the default first, and
    accountrc's path."""
    accountrc = os.path.join(places.home, ".claws-mail", "accountrc")
    data = read_bytes(accountrc, "settings file")
    found = []
    for name in RC.group_names(data or b""):
        if name.startswith("Account: "):
            entries = RC.entries(data, name)
            address = (entries.get("address") or b"").decode("utf-8", "surrogateescape").strip()
            found.append((address or name, name, entries))
    found.sort(key=lambda a: a[2].get("is_default", b"0").strip() in (b"", b"0"))
    return accountrc, found


def takes_firma(entries, places):
    return (entries.get("signature_type", b"").strip() == b"0"
            and entries.get("signature_path") == os.fsencode(places.firma)
            and entries.get("auto_signature", b"1").strip() != b"0")


def identities(places):
    _, found = accounts(places)
    if not found:
        raise no_account("claws-mail")
    return [(a, takes_firma(e, places)) for a, _, e in found]


def plan(client, places, identity, widths, keep_wrap):
    accountrc, found = accounts(places)
    if not found:
        raise no_account(client)
    address, group, _ = choose(client, found, identity, 0, "account")
    firma = claws_value(checked_text(places.firma, "the path of firma.txt"))
    edits = [Edit(accountrc, "rc", [group, "signature_type"], b"0"),  # from a file
             Edit(accountrc, "rc", [group, "signature_path"], firma),
             Edit(accountrc, "rc", [group, "auto_signature"], b"1")]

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
        edits.append(Edit(clawsrc, "rc", ["Common", "linewrap_length"], str(widths.longest).encode()))
        wrap = raised(width, widths.longest)
    else:
        edits.append(Edit(clawsrc, "rc", ["Common", "linewrap_auto"], b"0"))
        wrap = (f"automatic wrapping turned off: the longest line ({widths.longest}) is wider "
                f"than Claws Mail's widest wrap ({MAX_WRAP}), so no quote is broken; your own lines "
                "are no longer wrapped either (--keep-wrap leaves wrapping on)")
    others = [(a, takes_firma(e, places)) for a, g, e in found if g != group]
    return Plan(address, wrap, edits=edits, others=others)
