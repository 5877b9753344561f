# SPDX-License-Identifier: GPL-3.0-or-later
"""Thunderbird: attach_signature and sig_file of the identity in the prefs.js
of the profile installs.ini names, and mailnews.wraplength."""

import configparser
import os

from ..engine import Edit, Plan
from ..errors import Refused
from ..files import read_bytes
from ..formats import FORMATS, checked_text, js_string
from ..places import shown
from .common import choose, kept_wrap, no_account, number, raised

PROCESSES = ("thunderbird", "thunderbird-bin")
PREFS = FORMATS["prefs.js"]


def ini_sections(path):
    parser = configparser.RawConfigParser(strict=False, interpolation=None)
    parser.optionxform = str
    data = read_bytes(path, "settings file")
    if data is None:
        return None
    try:
        parser.read_string(data.decode("utf-8", "surrogateescape"))
    except configparser.Error as e:
        raise Refused(f"cannot read {shown(path)}: {str(e).splitlines()[0]}; nothing was changed")
    return parser


def profile(places):
    root = os.path.join(places.home, ".thunderbird")
    # The profile an installation uses is the one installs.ini names for it;
    # profiles.ini's Default=1 is only what older versions used.
    for name in ("installs.ini", "profiles.ini"):
        parser = ini_sections(os.path.join(root, name))
        if parser is None:
            continue
        chosen = {parser[s]["Default"] for s in parser.sections()
                  if "Default" in parser[s] and (name == "installs.ini" or s.startswith("Install"))}
        if len(chosen) == 1:
            return os.path.join(root, chosen.pop())
        if len(chosen) > 1:
            raise Refused("several Thunderbird installations use different profiles "
                          f"({', '.join(sorted(chosen))}); set the signature in Thunderbird's "
                          "Account Settings instead")
    parser = ini_sections(os.path.join(root, "profiles.ini"))
    if parser is None:
        return None
    profiles = [parser[s] for s in parser.sections() if s.startswith("Profile") and "Path" in parser[s]]
    chosen = [p for p in profiles if p.get("Default") == "1"] or profiles
    if not chosen:
        return None
    p = chosen[0]
    return os.path.join(root, p["Path"]) if p.get("IsRelative", "1") == "1" else p["Path"]


def read(places):
    """(prefs.js path, its prefs, [(address, identity key)], default first)."""
    folder = profile(places)
    if folder is None:
        raise no_account("thunderbird")
    path = os.path.join(folder, "prefs.js")
    data = read_bytes(path, "settings file")
    if data is None:
        raise no_account("thunderbird")
    prefs = PREFS.entries(data)
    accounts = [a for a in (prefs.get("mail.accountmanager.accounts") or "").split(",") if a]
    default = prefs.get("mail.accountmanager.defaultaccount")
    if default in accounts:
        accounts.remove(default)
        accounts.insert(0, default)
    ids = []
    for account in accounts:
        for ident in (prefs.get(f"mail.account.{account}.identities") or "").split(","):
            email = prefs.get(f"mail.identity.{ident}.useremail") if ident else None
            if email and ident not in [i for _, i in ids]:
                ids.append((email, ident))
    if not ids:
        raise no_account("thunderbird")
    return path, prefs, ids


def takes_firma(prefs, ident, places):
    return (prefs.get(f"mail.identity.{ident}.attach_signature") == "true"
            and prefs.get(f"mail.identity.{ident}.sig_file") == places.firma
            and prefs.get(f"mail.identity.{ident}.sig_file-rel") is None)


def identities(places):
    _, prefs, ids = read(places)
    return [(email, takes_firma(prefs, ident, places)) for email, ident in ids]


def plan(client, places, identity, widths, keep_wrap):
    path, prefs, ids = read(places)
    email, ident = choose(client, ids, identity, 0)
    firma = js_string(checked_text(places.firma, "the path of firma.txt"))
    names = [f"mail.identity.{ident}.attach_signature", f"mail.identity.{ident}.sig_file",
             f"mail.identity.{ident}.sig_file-rel"]
    userjs_path = os.path.join(os.path.dirname(path), "user.js")
    userjs = PREFS.entries(read_bytes(userjs_path, "settings file") or b"")
    for name in names:
        if name in userjs:
            raise Refused(f"{places.shown(userjs_path)} sets {name}, which Thunderbird puts back at "
                          "every start; remove that line first")
    # Thunderbird reads the path relative to the profile first, and writes it
    # again from sig_file when it is missing.
    edits = [Edit(path, "prefs.js", names[0], b"true"), Edit(path, "prefs.js", names[1], firma),
             Edit(path, "prefs.js", names[2], None)]
    wrap_name = "mailnews.wraplength"
    width = number(prefs.get(wrap_name), 72, f"{wrap_name} in {shown(path)}")
    if userjs.get(wrap_name) is not None:
        width = number(userjs.get(wrap_name), 72, f"{wrap_name} in user.js")
        wrap = f"wrap width {width}, set in user.js"
        if width and widths.broken_beyond(width):
            wrap += (f"; {widths.broken_beyond(width)} quote(s) longer than {width} characters will "
                     "still be broken: user.js sets the width")
        else:
            wrap += ", so no quote is broken"
    elif width == 0:
        wrap = "plain-text lines are not wrapped, so no quote is broken"
    elif widths.longest <= width:
        wrap = f"wrap width {width} already holds the longest line ({widths.longest})"
    elif keep_wrap:
        wrap = kept_wrap(widths, width, "Thunderbird")
    else:
        edits.append(Edit(path, "prefs.js", wrap_name, str(widths.longest).encode()))
        wrap = raised(width, widths.longest)
    others = [(e, takes_firma(prefs, i, places)) for e, i in ids if i != ident]
    return Plan(email, wrap, edits=edits, others=others)
