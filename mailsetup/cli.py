# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line: frasalinda-launcher --mail-client ... runs main().

Exit status: 0 done or nothing to do, 1 refused or failed (nothing written),
2 a command line it does not take (an unknown client name among them)."""

import os
import pwd
import shutil
import sys

from . import engine
from .clients import CLIENTS, MODULES
from .clients.common import Widths
from .errors import Refused, Usage
from .files import read_bytes
from .places import Places, shown
from .running import refuse_if_running

NAME = "frasalinda-launcher"


def usage():
    return (f"usage: {NAME} --mail-client NAME [--identity ADDRESS] [--keep-wrap] [--dry-run]\n"
            f"       {NAME} --mail-client NAME --undo\n"
            f"       {NAME} --mail-client list\n"
            f"NAME is one of: {', '.join(CLIENTS)}")


def parse(argv):
    """(client, options) from the arguments after --mail-client."""
    if not argv:
        raise Usage("a mail client's name is missing")
    client, rest = argv[0], argv[1:]
    options = {"identity": None, "undo": False, "keep_wrap": False, "dry_run": False}
    while rest:
        arg = rest.pop(0)
        if arg == "--undo":
            options["undo"] = True
        elif arg == "--keep-wrap":
            options["keep_wrap"] = True
        elif arg == "--dry-run":
            options["dry_run"] = True
        elif arg == "--identity" and rest:
            options["identity"] = rest.pop(0)
        elif arg.startswith("--identity="):
            options["identity"] = arg.split("=", 1)[1]
        elif arg == "--identity":
            raise Usage("--identity needs an address")
        else:
            raise Usage(f"unexpected argument {shown(arg)}")
    if options["identity"] is not None and not options["identity"].strip():
        raise Usage("--identity needs an address; it was given an empty one")
    if client == "list":
        given = [o for o, v in (("--identity", options["identity"] is not None), ("--undo", options["undo"]),
                                ("--keep-wrap", options["keep_wrap"]), ("--dry-run", options["dry_run"])) if v]
        if given:
            raise Usage(f"list takes no other option (given: {' '.join(given)})")
    elif client not in CLIENTS:
        raise Usage(f"unknown mail client {shown(client)!r}; the known ones are: {', '.join(CLIENTS)} (and list)")
    elif options["undo"] and (options["identity"] is not None or options["keep_wrap"] or options["dry_run"]):
        raise Usage("--undo takes no other option: it puts back what every set-up of the client recorded")
    return client, options


def refuse_other_home(places):
    """Root would leave the user's files root's, and its backups where the
    user's own --undo cannot see them."""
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
    module = MODULES[client]
    names = module.PROCESSES
    return names[client] if isinstance(names, dict) else names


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
    refuse_if_running(client, processes(client), places)
    plan = MODULES[client].plan(client, places, options["identity"], Widths(places), options["keep_wrap"])
    changes = engine.commit(plan, places, client, partners(client), dry_run=options["dry_run"])
    firma = places.shown(places.firma)
    if options["dry_run"]:
        if not changes:
            return f"{client}: already takes its signature from {firma} ({shown(plan.who)}); nothing would change"
        return "\n".join([f"{client}: what the set-up would change (--dry-run: nothing was written):"]
                         + engine.describe(changes, places) + [f"  then: {plan.wrap}"])
    if not changes:
        return (f"{client}: already takes its signature from {firma} ({shown(plan.who)}); nothing to do"
                + others_note(client, plan))
    if all(r.get("claim") for r in changes):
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
            if client in ("mutt", "neomutt"):
                ids = module.identities(places, client)
            else:
                ids = module.identities(places)
        except Refused as e:
            what = "no account" if ("no account" in str(e) or "no settings file" in str(e)) else \
                "cannot read its settings"
            rows.append(f"{client:<12} {installed:<14} {what:<40} not set up")
            continue
        for address, done in ids:
            label = "account " + shown(address) if client not in ("mutt", "neomutt") else \
                "account " + shown(address).split(", in ", 1)[-1]
            rows.append(f"{client:<12} {installed:<14} {label:<40} "
                        f"{'signature from Frasalinda' if done else 'not set up'}")
    return "\n".join(rows)


def run(argv):
    """Returns (status, stdout text, stderr text)."""
    try:
        client, options = parse(argv)
    except Usage as e:
        return 2, "", f"{NAME}: {e}\n{usage()}"
    try:
        places = Places()
        if client == "list":
            return 0, listing(places), ""
        refuse_other_home(places)
        if options["undo"]:
            refuse_if_running(client, processes(client), places)
            return 0, engine.undo(places, client, partners(client)), ""
        return 0, set_up(client, places, options), ""
    except Refused as e:
        return 1, "", f"{NAME}: {e}"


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
        print(out)
    if err:
        print(err, file=sys.stderr)
    return status
