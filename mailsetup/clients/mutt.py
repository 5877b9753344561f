# SPDX-License-Identifier: GPL-3.0-or-later
"""mutt and neomutt: one line, set signature to a command printing firma.txt
without its CRs, at the end of the muttrc the client really reads; the
client is asked afterwards what it reads."""

import os
import re
import shutil
import subprocess

from ..engine import Edit, Plan
from ..errors import Refused
from ..files import read_bytes
from ..formats import MUTTRC_HOOK, MuttrcLine, checked_text, muttrc_quote, shell_word, split_lines

PROCESSES = {"mutt": ("mutt",), "neomutt": ("neomutt",)}
PARTNERS = ("mutt", "neomutt")


def version(client):
    """mutt's version, from `mutt -v`: it reads ~/.muttrc-VERSION first."""
    if not shutil.which(client):
        return None
    try:
        done = subprocess.run([client, "-v"], capture_output=True, stdin=subprocess.DEVNULL, timeout=30)
    except (OSError, subprocess.SubprocessError):
        return None
    m = re.match(rb"Mutt ([0-9][0-9A-Za-z.+-]*)", done.stdout)
    return m.group(1).decode("ascii") if m else None


def candidates(client, places):
    """The user files the client looks for, in its order; it reads the first one there."""
    xdg = os.environ.get("XDG_CONFIG_HOME")
    if xdg is None:
        xdg = os.path.join(places.home, ".config")
    home = places.home
    if client == "mutt":
        v = version(client)
        names = [f"muttrc-{v}", "muttrc"] if v else ["muttrc"]
        return [os.path.join(folder, prefix + name) for folder, prefix in
                ((home, "."), (os.path.join(home, ".mutt"), ""), (os.path.join(xdg, "mutt"), ""))
                for name in names]
    return [os.path.join(folder, prefix + name) for folder, prefix in
            ((os.path.join(xdg, "neomutt"), ""), (os.path.join(xdg, "mutt"), ""),
             (os.path.join(home, ".neomutt"), ""), (os.path.join(home, ".mutt"), ""), (home, "."))
            for name in ("neomuttrc", "muttrc")]


def settings_file(client, places):
    listed = candidates(client, places)
    found = [p for p in listed if os.path.exists(p)]
    if not found:
        raise Refused(f"{client} has no settings file yet (looked for "
                      f"{', '.join(places.shown(p) for p in listed)}): "
                      "create your account in one, then run this again")
    return found[0]


SOURCE = re.compile(rb"^\s*source\s+(\S+)\s*$")


def hooks(path, places, seen=None):
    """(file, line number, line) of each hook that sets signature, in path
    and the files it sources by a plain path."""
    seen = set() if seen is None else seen
    real = os.path.realpath(path)
    if real in seen or len(seen) > 50:
        return []
    seen.add(real)
    data = read_bytes(path, "settings file") or b""
    found = []
    for n, line in enumerate(split_lines(data), 1):
        if MUTTRC_HOOK.match(line) and re.search(rb"\b(set|unset|reset|toggle)\s+(no|inv)?signature\b", line):
            found.append((path, n, line.strip().decode("utf-8", "backslashreplace")))
        m = SOURCE.match(line)
        if m and not m.group(1).endswith(b"|") and m.group(1)[:1] not in (b"'", b'"', b"`"):
            target = os.fsdecode(m.group(1))
            if target.startswith("~/"):
                target = os.path.join(places.home, target[2:])
            elif not target.startswith("/"):
                target = os.path.join(os.path.dirname(path), target)
            if os.path.isfile(target):
                found += hooks(target, places, seen)
    return found


def asked(client, places):
    """What the client reads for signature (`CLIENT -Q signature`), or None
    when it cannot be asked."""
    if not shutil.which(client):
        return None
    try:
        done = subprocess.run([client, "-Q", "signature"], capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=30, cwd=places.home if os.path.isdir(places.home) else "/")
    except (OSError, subprocess.SubprocessError):
        return None
    out = done.stdout.decode("utf-8", "surrogateescape").strip()
    if done.returncode != 0 or "=" not in out:
        return None
    value = out.split("=", 1)[1].strip()
    if len(value) >= 2 and value[0] == value[-1] == '"':
        value = re.sub(r"\\(.)", lambda m: {"r": "\r", "n": "\n", "t": "\t"}.get(m.group(1), m.group(1)),
                       value[1:-1])
    return value


def wanted(places):
    """The value of signature and the line that sets it."""
    firma = checked_text(places.firma, "the path of firma.txt")
    # mutt reads \r in double quotes as a CR: tr is given the character itself.
    value = f"tr -d '\r' < {shell_word(firma, places.home)} |"
    return value, "set signature=" + muttrc_quote(value)


def takes_firma(client, places):
    path = settings_file(client, places)
    value, line = wanted(places)
    return MuttrcLine.last_signature_line(read_bytes(path, "settings file") or b"") == line.encode(
        "utf-8", "surrogateescape")


def identities(places, client="mutt"):
    return [(f"every address, in {places.shown(settings_file(client, places))}", takes_firma(client, places))]


def plan(client, places, identity, widths, keep_wrap):
    if identity is not None:
        raise Refused(f"{client} takes one signature for every address; run it without --identity")
    path = settings_file(client, places)
    value, line = wanted(places)
    found = hooks(path, places)
    if found:
        where = "; ".join(f"{places.shown(p)} line {n}: {text}" for p, n, text in found)
        raise Refused(f"a hook sets the signature, and it wins over the line the set-up would add ({where}); "
                      f"make that hook {line} instead, or remove it, then run this again; "
                      "nothing was changed")
    raw_line = line.encode("utf-8")

    def verify():
        read_back = asked(client, places)
        if read_back is not None and read_back != value:
            raise Refused(f"after the change {client} reads signature={read_back!r} rather than the "
                          f"line added to {places.shown(path)} (does another file it reads set it?); "
                          "nothing was changed")

    edit = Edit(path, "muttrc", line, raw_line)
    return Plan(f"every address, in {places.shown(path)}",
                f"{client} sends each line as written, so no quote is broken",
                edits=[edit], claims=[edit], verify=verify)

