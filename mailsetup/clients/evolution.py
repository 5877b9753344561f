# SPDX-License-Identifier: GPL-3.0-or-later
"""Evolution: a script signature printing firma.txt without CR, chosen by
the identity's SignatureUid; the GSettings composer-word-wrap-length."""

import os
import shlex
import subprocess

from .. import gsettings
from ..engine import Edit, NewFile, NewLink, Plan
from ..errors import Refused
from ..files import read_bytes
from ..formats import FORMATS, checked_text, gvariant_string, keyfile_unescape
from ..places import shown
from .common import choose, kept_wrap, no_account, raised, still_broken

PROCESSES = ("evolution", "evolution-source-registry")
# Evolution's settings keep the width within 200.
MAX_WRAP = 200
SIGNATURE_UID = "frasalinda-firma"
KEYFILE = FORMATS["keyfile"]


def sources_folder(places):
    return os.path.join(places.config, "evolution", "sources")


def read(places):
    """[(address, uid, path)] of each mail identity."""
    sources = sources_folder(places)
    try:
        names = sorted(os.listdir(sources))
    except (FileNotFoundError, NotADirectoryError):
        names = []
    except OSError as e:
        raise Refused(f"cannot read {shown(sources)}: {e.strerror}; nothing was changed")
    found = []
    for name in names:
        if not name.endswith(".source") or name == SIGNATURE_UID + ".source":
            continue
        path = os.path.join(sources, name)
        entries = KEYFILE.entries(read_bytes(path, "settings file") or b"", "Mail Identity")
        if entries and entries.get("Address"):
            address = keyfile_unescape(entries["Address"])
            if address:
                found.append((address, name[:-len(".source")], path,
                              keyfile_unescape(entries.get("SignatureUid")) == SIGNATURE_UID))
    return found


def default_index(places, ids):
    defaults = "org.gnome.Evolution.DefaultSources"
    uid = gvariant_string(gsettings.get(defaults, "default-mail-identity") or "")
    for n, i in enumerate(ids):
        if i[1] == uid:
            return n
    # The default account's own identity.
    account = gvariant_string(gsettings.get(defaults, "default-mail-account") or "")
    if account and "/" not in account and "\0" not in account:
        entries = KEYFILE.entries(read_bytes(os.path.join(sources_folder(places), account + ".source"),
                                             "settings file") or b"", "Mail Account")
        uid = keyfile_unescape(entries.get("IdentityUid")) if entries else ""
        for n, i in enumerate(ids):
            if i[1] == uid:
                return n
    return None


def identities(places):
    ids = read(places)
    if not ids:
        raise no_account("evolution")
    return [(a, mine) for a, _, _, mine in ids]


def plan(client, places, identity, widths, keep_wrap):
    ids = read(places)
    if not ids:
        raise no_account(client)
    address, uid, path, _ = choose(client, ids, identity, default_index(places, ids) if identity is None else 0)
    firma = checked_text(places.firma, "the path of firma.txt")
    script = os.path.join(places.data, "firma-evolution")
    checked_text(script, "the path of the signature script")
    script_text = ("#!/bin/sh\n# The signature Evolution runs: Frasalinda's firma.txt without its CRs.\n"
                   f"exec tr -d '\\r' < {shlex.quote(firma)}\n").encode("utf-8")
    # As evolution-source-registry writes a signature source; the MIME type is
    # given, so that Evolution does not guess it from each run's output.
    source_text = (b"[Data Source]\nDisplayName=Frasalinda\nEnabled=true\nParent=\n\n"
                   b"[Mail Signature]\nMimeType=text/plain\n")
    evolution = os.path.join(places.config, "evolution")
    files = [NewFile(script, script_text, 0o755),
             NewFile(os.path.join(sources_folder(places), SIGNATURE_UID + ".source"), source_text, 0o600)]
    links = [NewLink(os.path.join(evolution, "signatures", SIGNATURE_UID), script)]
    edits = [Edit(path, "keyfile", ["Mail Identity", "SignatureUid"], SIGNATURE_UID.encode())]
    settings = []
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
        settings.append(gsettings.Setting(schema, key, str(target)))
        wrap = raised(width, target) if target == widths.longest else (
            f"wrap width {width} -> {target}; your own lines are now wrapped at {target} too"
            + still_broken(widths, target, MAX_WRAP, "Evolution"))
    others = [(a, mine) for a, u, _, mine in ids if u != uid]

    def verify():
        # Evolution runs the signature through the link: it must print firma.txt.
        link = links[0].path
        try:
            printed = subprocess.run([link], capture_output=True, stdin=subprocess.DEVNULL, timeout=30).stdout
        except (OSError, subprocess.SubprocessError) as e:
            printed = str(e).encode()
        if printed != (read_bytes(places.firma, "signature file") or b"").replace(b"\r", b""):
            raise Refused(f"the signature script {shown(script)} does not print {shown(firma)} "
                          "(is the data folder mounted noexec?); nothing was changed")

    return Plan(address, wrap, edits=edits, files=files, links=links, settings=settings, others=others,
                verify=verify)
