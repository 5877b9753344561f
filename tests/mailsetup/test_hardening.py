# SPDX-License-Identifier: GPL-3.0-or-later
"""What an attack on the set-up found: hooks that win over its line, a muttrc
that hangs or floods, a session bus that does not answer, files kept through
links, a file that changes while the set-up runs, damaged records, and
messages that must not carry what they read."""

import json
import os
import shutil
import socket
import subprocess
import threading
import time

import pytest

from conftest import SETTINGS, installed, mutt_hook_refused, snapshot, without_state

ROOT = os.geteuid() == 0
OTHER = 65534
needs_mutt = pytest.mark.skipif(not installed("mutt"), reason="mutt is not installed")

# A muttrc ending, and a file it sources, that make the client take another
# signature: each was once reported as a success.
WINNING_HOOKS = [
    ('source "~/.mutt/hooks.rc"\n', "send-hook . 'set signature=~/.sig-hook'\n"),
    ("source ~/.mutt/hooks.rc # the hooks\n", "send-hook . 'set signature=~/.sig-hook'\n"),
    ("source $HOME/.mutt/hooks.rc\n", "send-hook . 'set signature=~/.sig-hook'\n"),
    ("send-hook . 'set from=ana@example.org signature=~/.sig-hook'\n", None),
    ("send-hook . \\\n  'set signature=~/.sig-hook'\n", None),
    ("folder-hook . 'source ~/.mutt/hooks.rc'\n", "set signature=~/.sig-hook\n"),
]


@needs_mutt
@pytest.mark.parametrize("ending,sourced", WINNING_HOOKS)
def test_a_hook_that_wins_is_never_a_success(make_home, ending, sourced):
    home = make_home("mutt")
    home.write(".sig-hook", b"Firma del hook\n")
    err = mutt_hook_refused(home, ending, ".mutt/hooks.rc", sourced)
    assert "nothing was changed" in err and "Traceback" not in err


@needs_mutt
def test_a_hook_removed_again_is_harmless(make_home):
    home = make_home("mutt")
    home.write(".muttrc", home.read(".muttrc") + b"send-hook . 'set signature=~/.x'\nunhook send-hook\n")
    status, out, err = home.run("mutt")
    assert status == 0, err


@pytest.mark.skipif(not installed("neomutt"), reason="neomutt is not installed")
def test_neomutt_startup_hook_that_wins(make_home):
    home = make_home("neomutt")
    relative = SETTINGS["neomutt"]
    home.write(relative, home.read(relative) + b"startup-hook 'set signature=~/.sig-hook'\n")
    before = snapshot(home.home)
    status, out, err = home.run("neomutt")
    assert status == 1 and "nothing was changed" in err, (out, err)
    assert snapshot(home.home) == before


def leftover(marker):
    """Processes whose command line holds marker."""
    done = subprocess.run(["pgrep", "-f", marker], capture_output=True)
    return done.stdout.split()


@needs_mutt
@pytest.mark.slow
@pytest.mark.parametrize("command,marker", [
    ("sleep 91.7", "sleep 91.7"),
    ("head -c 300000007 /dev/zero >&2", "head -c 300000007"),
])
def test_a_muttrc_that_hangs_or_floods_is_refused(make_home, command, marker):
    home = make_home("mutt")
    home.write(".muttrc", home.read(".muttrc") + f"set realname=`{command}`\n".encode())
    before = snapshot(home.home)
    started = time.monotonic()
    status, out, err = home.run("mutt", timeout=120)
    assert status == 1, out
    assert "Traceback" not in err and "nothing was changed" in err, err
    assert time.monotonic() - started < 60
    assert snapshot(home.home) == before
    assert leftover(marker) == []


class SilentBus:
    """A socket that takes connections and never answers, where the session
    bus should be."""

    def __init__(self, path):
        self.server = socket.socket(socket.AF_UNIX)
        self.server.bind(path)
        self.server.listen()
        self.held = []
        threading.Thread(target=self.hold, daemon=True).start()

    def hold(self):
        while True:
            try:
                self.held.append(self.server.accept()[0])
            except OSError:
                return

    def close(self):
        for c in self.held:
            c.close()
        self.server.close()


@pytest.mark.slow
def test_a_session_bus_that_does_not_answer(make_home):
    home = make_home("evolution")
    home.write_data(b"F\r\n", ("x" * 120 + "\r\n").encode())
    path = os.path.join(home.root, b"bus")
    bus = SilentBus(path)
    env = home.env()
    env[b"DBUS_SESSION_BUS_ADDRESS"] = b"unix:path=" + path
    env[b"GSETTINGS_BACKEND"] = b"dconf"
    before = snapshot(home.home)
    try:
        done = subprocess.run([os.path.join(os.path.dirname(__file__), "..", "..", "packaging",
                                            "frasalinda-mail-client"), "evolution"],
                              env=env, capture_output=True, timeout=200, stdin=subprocess.DEVNULL)
    finally:
        bus.close()
    err = done.stderr.decode("utf-8", "replace")
    assert done.returncode == 1 and "Traceback" not in err, err
    assert len(err.strip().splitlines()) == 1, err
    # dconf keeps a cache of its own, whatever the set-up does.
    after = {k: v for k, v in without_state(snapshot(home.home)).items() if not k.startswith(b".cache")}
    assert after == without_state(before)


# --- Files as the user keeps them ---------------------------------------------------------------


def test_a_link_made_after_the_set_up_is_followed_by_the_undo(make_home):
    home = make_home("mutt")
    original = home.read(".muttrc")
    assert home.run("mutt")[0] == 0
    # The user adopts a dotfile manager: the file moves, a link takes its place.
    os.makedirs(home.path("dotfiles"))
    os.rename(home.path(".muttrc"), home.path("dotfiles/muttrc"))
    os.symlink("dotfiles/muttrc", home.path(".muttrc"))
    status, out, err = home.run("mutt", "--undo")
    assert status == 0, err
    assert os.readlink(home.path(".muttrc")) == b"dotfiles/muttrc"
    assert home.read("dotfiles/muttrc") == original


def test_a_hard_linked_file_stays_one_file(make_home):
    home = make_home("claws-mail")
    os.link(home.path(SETTINGS["claws-mail"]), home.path("accountrc-backup"))
    original = home.read(SETTINGS["claws-mail"])
    assert home.run("claws-mail")[0] == 0
    assert home.read("accountrc-backup") == home.read(SETTINGS["claws-mail"]) != original
    assert home.run("claws-mail", "--undo")[0] == 0
    assert home.read("accountrc-backup") == home.read(SETTINGS["claws-mail"]) == original


def test_extended_attributes_are_kept(make_home):
    home = make_home("kmail")
    path = home.path(SETTINGS["kmail"])
    try:
        os.setxattr(path, b"user.frasalinda-test", b"mine")
    except OSError as e:
        pytest.skip(f"this file system keeps no extended attributes: {e.strerror}")
    assert home.run("kmail")[0] == 0
    assert os.getxattr(path, b"user.frasalinda-test") == b"mine"
    assert home.run("kmail", "--undo")[0] == 0
    assert os.getxattr(path, b"user.frasalinda-test") == b"mine"


def test_a_file_that_changed_meanwhile_is_not_replaced(make_home):
    from mailsetup.files import Changed, write_atomically
    home = make_home()
    home.write("muttrc", b"set from=a\n")
    path = os.fsdecode(home.path("muttrc"))
    # What the set-up read; the user has since added a line.
    home.write("muttrc", b"set from=a\nset realname=Ana\n")
    with pytest.raises(Changed):
        write_atomically(path, b"set from=a\nset signature=x\n", expect=b"set from=a\n")
    assert home.read("muttrc") == b"set from=a\nset realname=Ana\n"
    assert sorted(os.listdir(home.home)) == [b".local", b"muttrc"]


def two_claws_accounts(home):
    accountrc = home.read(SETTINGS["claws-mail"])
    second = (accountrc.replace(b"[Account: 1]", b"[Account: 2]")
              .replace(b"address=ana@example.org", b"address=ana@trabajo.example")
              .replace(b"is_default=1", b"is_default=0"))
    home.write(SETTINGS["claws-mail"], accountrc + b"\n" + second)


def test_two_set_ups_at_once_both_hold(make_home):
    for _ in range(4):
        home = make_home("claws-mail")
        two_claws_accounts(home)
        runs = [subprocess.Popen([os.fsdecode(os.path.join(os.path.dirname(__file__), "..", "..", "packaging",
                                                           "frasalinda-mail-client")), "claws-mail", "--identity",
                                  address], env=home.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for address in ("ana@example.org", "ana@trabajo.example")]
        assert [r.wait(60) for r in runs] == [0, 0], [r.stderr.read() for r in runs]
        sections = home.read(SETTINGS["claws-mail"]).split(b"[Account: 2]")
        assert all(b"frasalinda/firma.txt" in s for s in sections), sections


# --- Records and kept copies ------------------------------------------------------------------------


def record_path(home, client):
    return os.path.join(home.home, b".local/state/frasalinda/mail-client", client.encode())


def v2_record(path):
    return json.dumps({"version": 2, "made": [], "runs": [{"files": [], "records": [
        {"kind": "key", "path": path, "format": "muttrc", "key": "x", "before": None, "after": "x"}]}]})


DAMAGED = [
    v2_record("/home/\ud83d/.muttrc").encode(),
    v2_record("/home/a\u0000b").encode(),
]


@pytest.mark.parametrize("manifest", DAMAGED, ids=["lone-surrogate", "nul"])
@pytest.mark.parametrize("undo", [False, True])
def test_a_damaged_record_is_one_line(make_home, manifest, undo):
    home = make_home("mutt")
    os.makedirs(record_path(home, "mutt"))
    home.write(".local/state/frasalinda/mail-client/mutt/manifest.json", manifest)
    before = snapshot(home.home)
    status, out, err = home.run("mutt", *(["--undo"] if undo else []))
    assert (status, "Traceback" in err, len(err.strip().splitlines())) == (1, False, 1), err
    assert "damaged" in err
    assert snapshot(home.home) == before


def test_a_missing_copy_does_not_block_the_undo(make_home):
    home = make_home("kmail")
    original = home.read(SETTINGS["kmail"])
    assert home.run("kmail")[0] == 0
    for name in os.listdir(record_path(home, "kmail")):
        if name.endswith(b".orig"):
            os.unlink(os.path.join(record_path(home, "kmail"), name))
    status, out, err = home.run("kmail", "--undo")
    assert status == 0, err
    assert home.read(SETTINGS["kmail"]) == original


def test_the_kept_copies_say_whose_they_are(make_home):
    home = make_home("claws-mail")
    assert home.run("claws-mail")[0] == 0
    home.write(SETTINGS["claws-mail"], home.read(SETTINGS["claws-mail"]).replace(b"frasalinda/firma.txt",
                                                                                 b"otra.txt"))
    status, out, err = home.run("claws-mail", "--undo")
    assert status == 0, err
    state = os.path.join(home.home, b".local/state/frasalinda/mail-client")
    aside = os.path.join(state, next(n for n in os.listdir(state) if b"-kept-" in n))
    index = open(os.path.join(aside, b"copies.txt"), "rb").read().decode()
    for name in os.listdir(aside):
        if name.endswith(b".orig"):
            assert f"{os.fsdecode(name)}\t~/" in index, index
    assert "~/.claws-mail/accountrc" in index


@pytest.mark.skipif(not ROOT, reason="a folder root cannot write needs another user")
def test_a_failed_move_aside_changes_nothing(make_home):
    home = make_home("claws-mail")
    subprocess.run(["chown", "-R", f"{OTHER}:{OTHER}", home.root], check=True)
    os.chmod(home.root, 0o755)
    assert home.run("claws-mail", user=OTHER)[0] == 0
    home.write(SETTINGS["claws-mail"], home.read(SETTINGS["claws-mail"]).replace(b"frasalinda/firma.txt",
                                                                                 b"otra.txt"))
    os.chown(home.path(SETTINGS["claws-mail"]), OTHER, OTHER)
    os.chmod(os.path.join(home.home, b".local/state/frasalinda/mail-client"), 0o555)
    before = snapshot(home.home)
    status, out, err = home.run("claws-mail", "--undo", user=OTHER)
    assert (status, "Traceback" in err, len(err.strip().splitlines())) == (1, False, 1), err
    assert snapshot(home.home) == before


def test_a_thunderbird_key_with_a_line_break_stays_one_line(make_home):
    home = make_home("thunderbird")
    prefs = SETTINGS["thunderbird"]
    data = home.read(prefs).replace(b'"mail.account.account1.identities", "id1"',
                                    b'"mail.account.account1.identities", "id\\n1"')
    home.write(prefs, data.replace(b'"mail.identity.id1.useremail"', b'"mail.identity.id\\n1.useremail"'))
    status, out, err = home.run("thunderbird")
    assert status == 0, err
    for line in home.read(prefs).split(b"\n"):
        assert line == b"" or line.startswith((b"user_pref(", b"//", b" *", b"/*")), line


# --- Messages ------------------------------------------------------------------------------------------


def test_mutt_identity_is_a_usage_error(make_home):
    home = make_home("mutt")
    status, out, err = home.run("mutt", "--identity", "ana@example.org")
    assert status == 2 and "without --identity" in err, err


def test_nothing_read_reaches_the_terminal_raw(make_home):
    home = make_home("claws-mail")
    status, out, err = home.run("claws-mail", "--identity", "\x1b[2Jana\x9b")
    assert status == 1
    assert "\x1b" not in err and "\x9b" not in err, err
    home.write(SETTINGS["claws-mail"], home.read(SETTINGS["claws-mail"]).replace(
        b"address=ana@example.org", b"address=ana\x1b]0;title\x07@example.org"))
    for args in (["list"], ["claws-mail"], ["claws-mail", "--undo"]):
        status, out, err = home.run(*args)
        assert not any(c in out + err for c in "\x1b\x07"), (args, out, err)


@pytest.mark.skipif(not shutil.which("setfacl"), reason="setfacl is not installed (Debian's acl)")
@pytest.mark.parametrize("client", ["kmail", "mutt", "claws-mail"])
def test_access_lists_are_kept(make_home, client):
    home = make_home(client)
    path = home.path(SETTINGS[client])
    # Another user may read and write it; the group may not even read it.
    acl = f"u:{OTHER}:rw-,g::---,m::rw-"
    made = subprocess.run(["setfacl", "-m", acl, path], capture_output=True)
    if made.returncode != 0:
        pytest.skip(f"this file system keeps no access lists: {made.stderr.decode(errors='replace').strip()}")

    def access():
        return subprocess.run(["getfacl", "-cn", path], capture_output=True, check=True).stdout

    before = access()
    assert home.run(client)[0] == 0
    assert access() == before, "the set-up kept the file's access list"
    assert home.run(client, "--undo")[0] == 0
    assert access() == before, "the undo kept the file's access list"
