# SPDX-License-Identifier: GPL-3.0-or-later
"""mutt and neomutt: one line, set signature to a command printing firma.txt
without its CRs, at the end of the muttrc the client really reads; then the
client itself composes a message with the user's whole configuration (hooks
and sourced files included), and the set-up holds only if that message
carries firma.txt."""

import os
import re
import shutil
import tempfile

from ..errors import Refused, Usage
from ..files import read_bytes
from ..formats import MUTTRC_SIGNATURE, MuttrcLine, checked_text, muttrc_quote, shell_word, split_lines
from ..places import shown
from ..plan import Edit, Group, Plan
from ..running import bounded, in_terminal
from .common import Identity

PROCESSES = {"mutt": ("mutt",), "neomutt": ("neomutt",)}
RUNNING = "it reads its settings only when it starts"
PARTNERS = ("mutt", "neomutt")
# How long the client may take to open a message for the check.
COMPOSE_SECONDS = 20


def version(client):
    """mutt's version, from `mutt -v`: it reads ~/.muttrc-VERSION first."""
    if not shutil.which(client):
        return None
    try:
        done = bounded([client, "-v"], timeout=15, limit=1 << 16)
    except Refused:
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


# --- Reading a muttrc as mutt does, enough to name the lines that set the signature ---

HOOK = re.compile(r"(send2?|folder|account|reply|message|startup|shutdown|timeout|save|fcc|"
                  r"fcc-save|mbox|crypt|charset|iconv|index-format|open|close|append)-hook")


def commands(data):
    """(line number, command text) of each command: continued lines joined,
    comments left out."""
    out, pending, first = [], "", None
    for n, line in enumerate(split_lines(data), 1):
        text = line.rstrip(b"\r\n").decode("utf-8", "surrogateescape")
        if first is None:
            first = n
        if MuttrcLine.continued(line):
            pending += text[:-1]
            continue
        out.append((first, pending + text))
        pending, first = "", None
    if pending:
        out.append((first, pending))
    return out


def words(text):
    """A command's words as mutt splits them: quotes, backslashes, and # starting a comment."""
    found, word, quote, i, started = [], "", None, 0, False
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\" and quote == '"' and i + 1 < len(text):
                word += text[i + 1]
                i += 2
                continue
            if c == quote:
                quote = None
            else:
                word += c
        elif c in "'\"`":
            quote, started = c, True
        elif c == "\\" and i + 1 < len(text):
            word += text[i + 1]
            started = True
            i += 1
        elif c == "#":
            break
        elif c.isspace():
            if started:
                found.append(word)
            word, started = "", False
        elif c == ";":
            if started:
                found.append(word)
            found.append(";")
            word, started = "", False
        else:
            word += c
            started = True
        i += 1
    if started:
        found.append(word)
    return found


def parts(ws):
    """A command's words split at ';' into commands."""
    out = [[]]
    for w in ws:
        if w == ";":
            out.append([])
        else:
            out[-1].append(w)
    return [p for p in out if p]


def sets_signature(ws):
    """Whether a command's words set, unset, reset or toggle signature."""
    return bool(ws) and ws[0] in ("set", "unset", "reset", "toggle") and any(
        re.fullmatch(r"[&?]?(no|inv)?signature(=.*)?", w, re.S) for w in ws[1:])


def expand(path, places, base):
    if path.startswith("~/"):
        path = os.path.join(places.home, path[2:])
    path = re.sub(r"\$\{?HOME\}?", lambda m: places.home, path)
    if not path.startswith("/"):
        path = os.path.join(os.path.dirname(base), path)
    return path


def hook_sets_signature(command, places, base):
    """Whether a hook's command sets the signature, itself or through a file it sources."""
    for inner in parts(words(command)):
        if sets_signature(inner):
            return True
        if inner[0] == "source" and len(inner) > 1:
            target = expand(inner[1], places, base)
            if os.path.isfile(target) and any(sets_signature(c) for _, t in commands(
                    read_bytes(target, "settings file") or b"") for c in parts(words(t))):
                return True
    return False


def hooks(path, places, seen=None):
    """(file, line number, line) of each hook that sets the signature, in
    path and the files it sources, directly or from a hook; a hook removed
    again by unhook later is left out."""
    seen = set() if seen is None else seen
    real = os.path.realpath(path)
    if real in seen or len(seen) > 50:
        return []
    seen.add(real)
    data = read_bytes(path, "settings file") or b""
    found = []
    for n, text in commands(data):
        for cmd in parts(words(text)):
            if cmd[0] == "source" and len(cmd) > 1 and not cmd[1].endswith("|"):
                target = expand(cmd[1], places, path)
                if os.path.isfile(target):
                    found += hooks(target, places, seen)
            elif cmd[0] == "unhook" and len(cmd) > 1:
                found = [f for f in found if cmd[1] not in ("*", f[3])]
            elif HOOK.fullmatch(cmd[0]) and len(cmd) >= 2:
                if any(hook_sets_signature(" ".join(cmd[k:]), places, path) for k in (1, 2)):
                    found.append((path, n, text.strip(), cmd[0]))
    return found


# --- What the client really puts in a message ---

def composed(client, places):
    """The draft of a new message the client itself composes with the user's
    whole configuration: opened in a terminal of our own, on an empty folder
    of our own (so that folder hooks run), to a recipient of no one, and
    ended at its editor. Raises Refused when it cannot be had."""
    if not shutil.which(client):
        raise Refused(f"{client} is not installed, so what it would put in a message cannot be checked; "
                      "install it, then run this again")
    work = tempfile.mkdtemp(prefix="frasalinda-check-")
    try:
        box = os.path.join(work, "box")
        open(box, "wb").close()
        draft = os.path.join(work, "draft")
        editor = os.path.join(work, "editor")
        with open(editor, "w") as f:
            f.write('#!/bin/sh\ncp "$1" "$FRASALINDA_DRAFT"\nkill -KILL 0\n')
        os.chmod(editor, 0o700)
        env = dict(os.environ, TERM="xterm", TMPDIR=work, FRASALINDA_DRAFT=draft, COLUMNS="80", LINES="24")
        argv = [client, "-f", box,
                "-e", f"set folder={muttrc_quote(work)} recall=no editor={muttrc_quote(editor)}",
                "-e", "unset askcc askbcc",
                "-e", "push '<mail>frasalinda-check@example.invalid<enter>Frasalinda<enter>'"]
        in_terminal(argv, env=env, cwd=places.home if os.path.isdir(places.home) else "/",
                    timeout=COMPOSE_SECONDS, until=lambda: os.path.exists(draft),
                    # Errors in a muttrc wait for a key, then the client goes on as it would for the user.
                    answers=[(b"Press any key to continue", b"\r")])
        data = read_bytes(draft)
        if data is None:
            raise Refused(f"{client} did not open a new message within {COMPOSE_SECONDS} s, so what it "
                          "would put in one could not be checked")
        return data
    finally:
        shutil.rmtree(work, ignore_errors=True)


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
    return [Identity(f"every address, in {places.shown(settings_file(client, places))}",
                     done=takes_firma(client, places))]


def meaning(group, view, places):
    """The signature line the client reads (the last one), or none."""
    return (view.key("line") == group.keys[0].key.encode("utf-8", "surrogateescape"),)


def verdict(group, view, places):
    """The set-up's line comes out wherever it still stands as written; the
    user's own lines stay."""
    key = group.keys[0]
    line = key.key.encode("utf-8", "surrogateescape")
    data = view.read(key.path) or b""
    lines = split_lines(data)
    stands = any(lines[i].rstrip(b"\r\n") == line and not (i and MuttrcLine.continued(lines[i - 1]))
                 for i in range(len(lines)))
    where = places.shown(key.path)
    if stands:
        own = [ln for ln in lines if MUTTRC_SIGNATURE.match(ln) and ln.rstrip(b"\r\n") != line]
        tail = "; your own signature lines stay as they are" if own else ""
        return ("ours", f"{group.who}: removed the signature line the set-up added to {where}{tail}")
    return ("theirs", f"{group.who}: the signature line the set-up added to {where} is no longer there; "
                      "left the file as you have it")


def plan(client, places, identity, widths, keep_wrap):
    if identity is not None:
        raise Usage(f"{client} takes one signature for every address; run it without --identity")
    path = settings_file(client, places)
    value, line = wanted(places)
    found = hooks(path, places)
    if found:
        where = "; ".join(f"{places.shown(p)} line {n}: {shown(text)}" for p, n, text, _ in found)
        raise Refused(f"a hook sets the signature, and it wins over the line the set-up would add ({where}); "
                      f"make that hook {line} instead, or remove it, then run this again; "
                      "nothing was changed")
    raw_line = line.encode("utf-8")
    firma = (read_bytes(places.firma, "signature file") or b"").replace(b"\r", b"").rstrip(b"\n")

    def verify():
        draft = composed(client, places)
        if firma not in draft:
            raise Refused(f"a message {client} composes with your settings would not carry "
                          f"{places.shown(places.firma)}: something it reads after {places.shown(path)} "
                          "(a hook, or a file it sources) sets another signature")

    who = f"every address, in {places.shown(path)}"
    group = Group("line", who, edits=[Edit(path, "muttrc", line, raw_line, "line")], claim=True)
    return Plan(who, f"{client} sends each line as written, so no quote is broken", groups=[group],
                verify=verify)
