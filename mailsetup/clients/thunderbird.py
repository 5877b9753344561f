# SPDX-License-Identifier: GPL-3.0-or-later
"""Thunderbird: the identity's signature keys in the prefs.js of the profile
installs.ini names, and mailnews.wraplength."""

import configparser
import os
import sys

from ..errors import Refused
from ..files import read_bytes
from ..formats import FORMATS, checked_text, js_string, js_value
from ..groups import same_file
from ..places import shown
from ..plan import Edit, Group, Plan
from .common import Identity, already, choose, kept_wrap, no_account, number, raised

PROCESSES = ("thunderbird", "thunderbird-bin")
RUNNING = "it rewrites its settings when it quits"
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
    """(prefs.js path, its prefs, [Identity]), the default account's first."""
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
            if email and ident not in [i.handle for i in ids]:
                name = prefs.get(f"mail.identity.{ident}.label") or prefs.get(f"mail.identity.{ident}.fullName") or ""
                ids.append(Identity(email, name, handle=ident))
    if not ids:
        raise no_account("thunderbird")
    for i in ids:
        i.done = already(sys.modules[__name__], signature_group(places, path, i), places)
    return path, prefs, ids


def signature_group(places, path, identity):
    """The keys that together say which signature the identity sends:
    Thunderbird reads the path relative to the profile ([ProfD]) before the
    absolute one, and writes it again from the absolute one at the next
    compose when it is missing."""
    firma = js_string(checked_text(places.firma, "the path of firma.txt"))
    name = f"mail.identity.{identity.handle}."
    return Group("signature", identity.address, edits=[
        Edit(path, "prefs.js", name + "attach_signature", b"true", "attach"),
        Edit(path, "prefs.js", name + "sig_file", firma, "file"),
        Edit(path, "prefs.js", name + "sig_file-rel", None, "rel"),
        Edit(path, "prefs.js", name + "htmlSigFormat", None, "html")],
        context={"profile": os.path.dirname(path)})


def signature_file(group, view):
    """The file Thunderbird reads for the group, or None."""
    rel = js_value(view.key("rel"))
    if rel and rel.startswith("[ProfD]"):
        return os.path.normpath(os.path.join(group.context.get("profile", "/"), rel[len("[ProfD]"):]))
    return js_value(view.key("file")) or None


def meaning(group, view, places):
    if js_value(view.key("attach")) != "true":
        return ("off",)
    path = signature_file(group, view)
    if not path:
        return ("off",)
    return ("file", same_file(path), js_value(view.key("html")) == "true")


def describe(group, m, places):
    if group.kind != "signature":
        return None
    if m[0] == "off":
        return "the signature off"
    if same_file(places.firma) == m[1]:
        return "the signature from firma.txt"
    return f"your own signature file {places.shown(m[1])}" + (" (as HTML)" if m[2] else "")


def identities(places):
    return read(places)[2]


def plan(client, places, identity, widths, keep_wrap):
    path, prefs, ids = read(places)
    chosen = choose(client, ids, identity, 0)
    group = signature_group(places, path, chosen)
    names = [e.key for e in group.edits]
    userjs_path = os.path.join(os.path.dirname(path), "user.js")
    userjs = PREFS.entries(read_bytes(userjs_path, "settings file") or b"")
    for name in names:
        if name in userjs:
            raise Refused(f"{places.shown(userjs_path)} sets {shown(name)}, which Thunderbird puts back at "
                          "every start; remove that line first")
    groups = [group]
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
        groups.append(Group("wrap", "wrap width", edits=[
            Edit(path, "prefs.js", wrap_name, str(widths.longest).encode(), "width")]))
        wrap = raised(width, widths.longest)
    others = [(i.label(ids), i.done) for i in ids if i is not chosen]
    return Plan(chosen.label(ids), wrap, groups=groups, others=others)
