# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line: frasalinda-launcher --mail-client ... runs main().

Exit status: 0 done or nothing to do, 1 refused or failed (everything left
as it was), 2 a command line it does not take (an unknown client name among
them)."""

import argparse
import os
import pwd
import re
import shutil
import sys

from . import setup, undo
from .clients import CLIENTS, MODULES
from .clients.common import Widths
from .errors import Refused, Usage
from .files import read_bytes
from .places import Places, shown
from .running import refuse_if_running

NAME = "frasalinda-launcher"


def usage():
    return (f"usage: {NAME} --mail-client NAME [--identity ADDRESS|NAME] [--keep-wrap] [--dry-run]\n"
            f"       {NAME} --mail-client NAME --undo\n"
            f"       {NAME} --mail-client list\n"
            f"NAME is one of: {', '.join(CLIENTS)}")


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Usage(message)


def parser():
    p = Parser(prog=f"{NAME} --mail-client", add_help=False, allow_abbrev=False)
    p.add_argument("client", nargs="?")
    p.add_argument("--identity")
    p.add_argument("--undo", action="store_true")
    p.add_argument("--keep-wrap", action="store_true")
    p.add_argument("--dry-run", action="store_true")
    return p


def parse(argv):
    """(client, options) from the arguments after --mail-client."""
    if not argv:
        raise Usage("a mail client's name is missing")
    if argv[0].startswith("-"):
        raise Usage(f"a mail client's name is missing before {shown(argv[0])}")
    try:
        options = parser().parse_args(argv)
    except Usage as e:
        text = str(e)
        m = re.match(r"unrecognized arguments: (.*)", text)
        if m:
            text = f"unexpected argument {shown(m.group(1))}"
        elif "--identity" in text and "expected one argument" in text:
            text = "--identity needs an address or a name"
        raise Usage(text)
    client = options.client
    if options.identity is not None and not options.identity.strip():
        raise Usage("--identity needs an address or a name; it was given an empty one")
    if client == "list":
        given = [o for o, v in (("--identity", options.identity is not None), ("--undo", options.undo),
                                ("--keep-wrap", options.keep_wrap), ("--dry-run", options.dry_run)) if v]
        if given:
            raise Usage(f"list takes no other option (given: {' '.join(given)})")
    elif client not in CLIENTS:
        raise Usage(f"unknown mail client {shown(client)!r}; the known ones are: {', '.join(CLIENTS)} (and list)")
    elif options.undo and (options.identity is not None or options.keep_wrap or options.dry_run):
        raise Usage("--undo takes no other option: it puts back what every set-up of the client recorded")
    return client, options


def refuse_other_home(places):
    """Root would leave the user's files root's, and its record where the
    user's own --undo cannot see it."""
    if os.geteuid() != 0:
        return
    try:
        owner = os.stat(places.home).st_uid
    except OSError:
        return
    if owner != 0:
        try:
            user = pwd.getpwuid(owner).pw_name
        except KeyError:
            user = f"uid {owner}"
        raise Refused(f"the home folder {shown(places.home)} belongs to {user}, and this runs as root: "
                      f"run it as that user (for example: sudo -u {user} {NAME} --mail-client ...); "
                      "nothing was changed")


def partners(client):
    return ("mutt", "neomutt") if client in ("mutt", "neomutt") else ()


def processes(client):
    names = MODULES[client].PROCESSES
    return names[client] if isinstance(names, dict) else names


def check_not_running(client, places):
    refuse_if_running(client, processes(client), places, MODULES[client].RUNNING)


def others_note(client, plan):
    if not plan.others:
        return ""
    listed = ", ".join(f"{shown(a)} ({'already from firma.txt' if done else 'not set up'})"
                       for a, done in plan.others)
    return (f"; {client} has other identities, left as they were: {listed}; set one up with "
            f"{NAME} --mail-client {client} --identity ADDRESS")


def set_up(client, places, options):
    if read_bytes(places.firma, "signature file") is None:
        raise Refused(f"there is no {places.shown(places.firma)} yet: start Frasalinda once "
                      "(frasalinda-launcher), then run this again")
    check_not_running(client, places)
    module = MODULES[client]
    plan = module.plan(client, places, options.identity, Widths(places), options.keep_wrap)
    changes = setup.commit(plan, places, client, module, partners(client), dry_run=options.dry_run)
    firma = places.shown(places.firma)
    if options.dry_run:
        if not changes:
            return f"{client}: already takes its signature from {firma} ({shown(plan.who)}); nothing would change"
        return "\n".join([f"{client}: what the set-up would change (--dry-run: nothing was written):"]
                         + setup.describe(changes, places) + [f"  then: {plan.wrap}"])
    if not changes:
        return (f"{client}: already takes its signature from {firma} ({shown(plan.who)}); nothing to do"
                + others_note(client, plan))
    if all(g.claim for g in changes):
        other = " and ".join(p for p in partners(client) if p != client)
        return (f"{client}: already takes its signature from {firma} ({shown(plan.who)}), through the line "
                f"{other}'s set-up added; recorded for {client} too, so that line stays until both are undone")
    return (f"{client}: signature from {firma} for {shown(plan.who)}, on new messages; {plan.wrap}"
            + others_note(client, plan))


def listing(places):
    rows = []
    for client in CLIENTS:
        installed = "installed" if shutil.which(client) else "not installed"
        module = MODULES[client]
        try:
            ids = module.identities(places, client) if client in ("mutt", "neomutt") else module.identities(places)
        except Refused as e:
            what = "no account" if ("no account" in str(e) or "no settings file" in str(e)) else \
                "cannot read its settings"
            rows.append(f"{client:<12} {installed:<14} {what:<40} not set up")
            continue
        for i in ids:
            label = i.label(ids) if client not in ("mutt", "neomutt") else i.address.split(", in ", 1)[-1]
            rows.append(f"{client:<12} {installed:<14} {'account ' + shown(label):<40} "
                        f"{'signature from Frasalinda' if i.done else 'not set up'}")
    return "\n".join(rows)


def run(argv):
    """Returns (status, stdout text, stderr text)."""
    try:
        client, options = parse(argv)
        places = Places()
        if client == "list":
            return 0, listing(places), ""
        refuse_other_home(places)
        if options.undo:
            check_not_running(client, places)
            return 0, undo.undo(places, client, MODULES[client], partners(client)), ""
        return 0, set_up(client, places, options), ""
    except Usage as e:
        return 2, "", f"{NAME}: {e}\n{usage()}"
    except Refused as e:
        return 1, "", f"{NAME}: {e}"
    except (OSError, ValueError, LookupError, TypeError, UnicodeError, RecursionError, MemoryError) as e:
        # What no check above foresaw still ends in one line, with nothing half done
        # (every write goes through a transaction that rolls back).
        return 1, "", f"{NAME}: failed: {type(e).__name__}: {e}"


def printable(text):
    """A message with no control character but line ends: nothing read from
    a file can move the cursor or change the terminal."""
    return re.sub(r"[\x00-\x08\x0b-\x1f\x7f\x80-\x9f]", lambda m: "\\x%02x" % ord(m.group(0)), text)


def main(argv=None):
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.reconfigure(errors="backslashreplace")
        except AttributeError:
            pass
    argv = sys.argv[1:] if argv is None else argv
    if argv and argv[0] in ("-h", "--help"):
        print(usage())
        return 0
    status, out, err = run(argv)
    if out:
        print(printable(out))
    if err:
        print(printable(err), file=sys.stderr)
    return status
