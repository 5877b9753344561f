# SPDX-License-Identifier: GPL-3.0-or-later
"""Evolution: a script signature printing firma.txt without CR, chosen by
the identity's SignatureUid; the GSettings composer-word-wrap-length."""

import os
import shlex

from .. import gsettings
from ..errors import Refused
from ..files import read_bytes
from ..formats import FORMATS, checked_text, gvariant_string, keyfile_unescape
from ..groups import raw
from ..places import shown
from ..plan import Edit, Group, NewFile, NewLink, Plan, Setting
from ..running import bounded
from .common import Identity, choose, kept_wrap, no_account, raised, still_broken

PROCESSES = ("evolution", "evolution-source-registry")
RUNNING = "its source registry rewrites the accounts' settings while it runs"
# Evolution's settings keep the width within 200.
MAX_WRAP = 200
SIGNATURE_UID = "frasalinda-firma"
KEYFILE = FORMATS["keyfile"]


def sources_folder(places):
    return os.path.join(places.config, "evolution", "sources")


def read(places, contents=None):
    """[Identity] of each mail identity; contents: the files as this run has them."""
    sources = sources_folder(places)
    try:
        names = sorted(os.listdir(sources))
    except (FileNotFoundError, NotADirectoryError):
        names = []
    except OSError as e:
        raise Refused(f"cannot read {places.shown(sources)}: {e.strerror}; nothing was changed")
    found = []
    for name in names:
        if not name.endswith(".source") or name == SIGNATURE_UID + ".source":
            continue
        path = os.path.join(sources, name)
        data = contents.now(path) if contents is not None else read_bytes(path, "settings file")
        entries = KEYFILE.entries(data or b"", "Mail Identity")
        if entries and entries.get("Address"):
            address = keyfile_unescape(entries["Address"])
            if address:
                i = Identity(address, keyfile_unescape(entries.get("Name")) or display_name(data), handle=path)
                i.done = keyfile_unescape(entries.get("SignatureUid")) == SIGNATURE_UID
                i.uid = name[:-len(".source")]
                found.append(i)
    return found


def default_index(places, ids):
    defaults = "org.gnome.Evolution.DefaultSources"
    uid = gvariant_string(gsettings.get(defaults, "default-mail-identity") or "")
    for n, i in enumerate(ids):
        if i.uid == uid:
            return n
    # The default account's own identity.
    account = gvariant_string(gsettings.get(defaults, "default-mail-account") or "")
    if account and "/" not in account and "\0" not in account:
        entries = KEYFILE.entries(read_bytes(os.path.join(sources_folder(places), account + ".source"),
                                             "settings file") or b"", "Mail Account")
        uid = keyfile_unescape(entries.get("IdentityUid")) if entries else ""
        for n, i in enumerate(ids):
            if i.uid == uid:
                return n
    return None


def identities(places):
    ids = read(places)
    if not ids:
        raise no_account("evolution")
    return ids


SOURCE_TEXT = (b"[Data Source]\nDisplayName=Frasalinda\nEnabled=true\nParent=\n\n"
               b"[Mail Signature]\nMimeType=text/plain\n")


def script_path(places):
    return os.path.join(places.data, "firma-evolution")


def link_path(places):
    return os.path.join(places.config, "evolution", "signatures", SIGNATURE_UID)


def source_path(places):
    return os.path.join(sources_folder(places), SIGNATURE_UID + ".source")


def identity_group(places, identity):
    return Group("identity", identity.address, context={"source": source_path(places)}, edits=[
        Edit(identity.handle, "keyfile", ["Mail Identity", "SignatureUid"], SIGNATURE_UID.encode(), "uid")])


def unit_group(places):
    """The signature Evolution lists as Frasalinda: its source, the script that
    prints firma.txt, and the link to it in Evolution's signatures folder.
    They are made and removed together."""
    firma = checked_text(places.firma, "the path of firma.txt")
    script = script_path(places)
    checked_text(script, "the path of the signature script")
    script_text = ("#!/bin/sh\n# The signature Evolution runs: Frasalinda's firma.txt without its CRs.\n"
                   f"exec tr -d '\\r' < {shlex.quote(firma)}\n").encode("utf-8")
    link = link_path(places)
    # As evolution-source-registry writes a signature source; the MIME type is
    # given, so that Evolution does not guess it from each run's output.
    return Group("unit", "the signature Frasalinda", files=[NewFile(script, script_text, 0o755, "script"),
                                                           NewFile(source_path(places), SOURCE_TEXT, 0o600,
                                                                   "source")],
                 links=[NewLink(link, script, "link")])


def display_name(data):
    entries = KEYFILE.entries(data or b"", "Data Source") or {}
    return keyfile_unescape(entries.get("DisplayName"))


def meaning(group, view, places):
    if group.kind == "unit":
        return (view.file("source"), view.file("script"), view.link("link"))
    uid = keyfile_unescape(view.key("uid"))
    if uid != SIGNATURE_UID:
        return ("other", uid)
    # The identity's link is the set-up's as long as it names the signature,
    # whatever the user has since named the signature itself: that is the
    # signature's group, not the identity's.
    if view.which == "now" and read_bytes(group.context.get("source", "")) is None:
        return ("missing",)
    return ("firma",)


def describe(group, m, places):
    if group.kind != "identity":
        return None
    if m[0] == "firma":
        return "the signature from firma.txt"
    if m[0] == "missing":
        return "the signature you removed in Evolution"
    if m[1] in ("", "none"):
        return "no signature"
    name = display_name(read_bytes(os.path.join(sources_folder(places), m[1] + ".source")))
    return f"your own signature “{shown(name or m[1])}”"


def users(places, contents):
    """The identities whose SignatureUid names Frasalinda's signature now."""
    found = []
    for i in read(places, contents):
        if i.done:
            found.append(i.address)
    return found


def verdict(group, view, places):
    if group.kind != "unit":
        return None
    source = view.file("source")
    script = script_path(places)
    made = {f.role: f for f in group.files}
    if source is None:
        return ("ours", "the signature Frasalinda was removed in Evolution; removed its script "
                f"{places.shown(script)} too, where it was as made")
    if source != raw(made["source"].after):
        # The user's now: kept with what it is read from, so that Evolution
        # never lists a signature whose file is gone.
        return ("theirs", f"left the signature “{shown(display_name(source))}” (renamed or changed by you in "
                          f"Evolution) as you chose it, with its script {places.shown(script)} and its link "
                          f"{places.shown(link_path(places))} that print {places.shown(places.firma)}; remove "
                          "it in Evolution's signatures if you no longer want it")
    if view.file("script") != raw(made["script"].after) or (
            "link" in {ln.role for ln in group.links} and view.link("link") != group.links[0].after):
        return ("theirs", f"left the signature Frasalinda and its script {places.shown(script)}, which you "
                          "changed, as you chose them")
    using = users(places, view.contents)
    if using:
        return ("remains", f"kept the signature Frasalinda, its script and link: {', '.join(map(shown, using))} "
                           "still uses it; choose another signature there in Evolution, then run this again")
    return ("ours", f"removed the signature Frasalinda, its script {places.shown(script)} and its link")


def plan(client, places, identity, widths, keep_wrap):
    ids = read(places)
    if not ids:
        raise no_account(client)
    chosen = choose(client, ids, identity, default_index(places, ids) if identity is None else 0)
    groups = [unit_group(places), identity_group(places, chosen)]
    groups[1].who = chosen.label(ids)
    script = script_path(places)
    firma = checked_text(places.firma, "the path of firma.txt")
    schema, key = "org.gnome.evolution.mail", "composer-word-wrap-length"
    now = gsettings.get(schema, key)
    width = int(now) if now and now.isdigit() else 71
    target = min(widths.longest, MAX_WRAP)
    if now is None:
        wrap = "wrap width unchanged: Evolution's settings (org.gnome.evolution.mail) are not installed"
        wrap += still_broken(widths, width, MAX_WRAP, "Evolution")
    elif target <= width:
        wrap = f"wrap width {width}" + still_broken(widths, width, MAX_WRAP, "Evolution")
    elif keep_wrap:
        wrap = kept_wrap(widths, width, "Evolution")
    else:
        groups.append(Group("wrap", "wrap width", settings=[Setting(schema, key, str(target), "width")]))
        wrap = raised(width, target) if target == widths.longest else (
            f"wrap width {width} -> {target}; your own lines are now wrapped at {target} too"
            + still_broken(widths, target, MAX_WRAP, "Evolution"))
    others = [(i.label(ids), i.done) for i in ids if i is not chosen]
    link = groups[0].links[0].path

    def verify():
        # Evolution runs the signature through the link: it must print firma.txt.
        try:
            printed = bounded([link], timeout=30, limit=1 << 22, what="the signature script").stdout
        except Refused as e:
            printed = str(e).encode()
        if printed != (read_bytes(places.firma, "signature file") or b"").replace(b"\r", b""):
            raise Refused(f"the signature script {places.shown(script)} does not print {places.shown(firma)} "
                          "(is the data folder mounted noexec?)")

    return Plan(chosen.label(ids), wrap, groups=groups, others=others, verify=verify)
