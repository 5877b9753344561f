# SPDX-License-Identifier: GPL-3.0-or-later
"""The set-up and its undo on the clients' own files: key by key, keeping what
changed since; the records an earlier release wrote; damaged records; the
files' owners, modes and kinds; mutt's and neomutt's own questions; what the
command says."""

import json
import os
import shutil
import stat
import subprocess

import pytest

from conftest import CLIENTS, SETTINGS, installed, mutt_hook_refused, snapshot, without_state

ROOT = os.geteuid() == 0
OTHER = 65534  # nobody

# A line or group the user adds to the file after the set-up.
LATER = {
    "thunderbird": b'user_pref("zz.added.later", 1);\n',
    "claws-mail": b"\n[Account: 9]\naccount_name=Later\naddress=later@example.org\n",
    "evolution": b"\n[Later]\nKey=1\n",
    "kmail": b"\n[Identity #9]\nEmail Address=later@example.org\nuoid=9\n",
    "mutt": b'macro index ,x "<change-folder>=later<enter>"\n',
    "neomutt": b'macro index ,x "<change-folder>=later<enter>"\n',
}


@pytest.mark.parametrize("client", CLIENTS)
def test_undo_keeps_what_changed_since(make_home, client):
    home = make_home(client)
    relative = SETTINGS[client]
    original = home.read(relative)
    status, out, err = home.run(client)
    assert status == 0, err
    assert home.read(relative) != original
    home.write(relative, home.read(relative) + LATER[client])
    status, out, err = home.run(client, "--undo")
    assert status == 0, err
    assert home.read(relative) == original + LATER[client]
    assert "left as they are" not in out
    assert not os.path.exists(os.path.join(home.home, b".local/state/frasalinda/mail-client", client.encode()))


# A key of the set-up's that the user changed afterwards: file, old, new,
# and what the undo says of it.
CHANGED = {
    "thunderbird": (b'"mail.identity.id1.attach_signature", true', b'"mail.identity.id1.attach_signature", false',
                    "ana@example.org: left the signature off as you chose it"),
    "claws-mail": (b"frasalinda/firma.txt", b"frasalinda/otra.txt",
                   "ana@example.org: left your own signature file ~/.local/share/frasalinda/otra.txt as you chose it"),
    "mutt": (b"firma.txt |", b"otra.txt |", "the signature line the set-up added to ~/.muttrc is no longer there"),
}


@pytest.mark.parametrize("client", sorted(CHANGED))
def test_a_key_changed_since_is_left_and_named(make_home, client):
    home = make_home(client)
    relative = SETTINGS[client]
    assert home.run(client)[0] == 0
    old, new, said = CHANGED[client]
    data = home.read(relative)
    assert old in data
    home.write(relative, data.replace(old, new))
    changed = home.read(relative)
    status, out, err = home.run(client, "--undo")
    assert status == 0, err
    assert said in out, out
    assert "kept in ~/.local/state/frasalinda/mail-client/" in out
    after = home.read(relative)
    assert new in after
    if client == "mutt":
        assert after == changed
    # The copies stay, aside, and a new set-up records afresh.
    kept = [n for n in os.listdir(os.path.join(home.home, b".local/state/frasalinda/mail-client"))
            if n.startswith(client.encode() + b"-kept-")]
    assert len(kept) == 1
    assert home.run(client, "--undo")[1].startswith(f"{client}: nothing to undo")


def test_a_second_set_up_after_the_client_rewrote_its_file(make_home):
    home = make_home("claws-mail")
    relative = SETTINGS["claws-mail"]
    original_rc = home.read(".claws-mail/clawsrc")
    original = home.read(relative)
    assert home.run("claws-mail")[0] == 0
    # Claws Mail rewrites accountrc: a key of its own added; then a longer quote.
    home.write(relative, home.read(relative).replace(b"config_version=4\n", b"config_version=5\n"))
    home.write_data(b"F\r\n", ("x" * 300 + "\r\n").encode())
    status, out, err = home.run("claws-mail")
    assert status == 0, err
    assert b"linewrap_length=300" in home.read(".claws-mail/clawsrc")
    status, out, err = home.run("claws-mail", "--undo")
    assert status == 0, err
    assert home.read(relative) == original.replace(b"config_version=4\n", b"config_version=5\n")
    assert home.read(".claws-mail/clawsrc") == original_rc


def test_a_file_the_set_up_made_goes_only_while_it_is_as_made(make_home):
    home = make_home("evolution")
    assert home.run("evolution")[0] == 0
    script = os.path.join(home.data, b"firma-evolution")
    with open(script, "ab") as f:
        f.write(b"# mine now\n")
    status, out, err = home.run("evolution", "--undo")
    assert status == 0, err
    assert os.path.exists(script) and "firma-evolution" in out and "which you changed, as you chose them" in out
    assert b"SignatureUid=none" in home.read(SETTINGS["evolution"])


def write_v1(home, client, relative, copy_of):
    """A record in the shape of an early whole-file copy, never released."""
    folder = os.path.join(home.home, b".local/state/frasalinda/mail-client", client.encode())
    os.makedirs(folder)
    with open(os.path.join(folder, b"1.orig"), "wb") as f:
        f.write(copy_of)
    manifest = {"files": [{"path": os.fsdecode(home.path(relative)), "state": "file", "copy": "1.orig",
                           "mode": 0o644}], "settings": [], "made": []}
    with open(os.path.join(folder, b"manifest.json"), "w") as f:
        json.dump(manifest, f)
    return os.path.join(folder, b"1.orig")


OLD_LINE = b"set signature=\"tr -d '\\r' < ~/.local/share/frasalinda/firma.txt |\"\n"


@pytest.mark.parametrize("client,relative,content", [
    ("mutt", ".muttrc", OLD_LINE),
    # Its undo once deleted a whole clawsrc that merely held "firma" in another key.
    ("claws-mail", ".claws-mail/clawsrc", b"[Common]\nlast_opened_folder=#mh/firma\n"),
])
@pytest.mark.parametrize("undo", [False, True])
def test_a_record_of_the_old_shape_is_refused_and_nothing_deleted(make_home, client, relative, content, undo):
    home = make_home(client)
    original = home.read(relative) if os.path.exists(home.path(relative)) else b""
    write_v1(home, client, relative, original)
    home.write(relative, original + content)
    before = snapshot(home.home)
    status, out, err = home.run(client, *(["--undo"] if undo else []))
    assert status == 1 and "damaged" in err and "Traceback" not in err, (out, err)
    assert snapshot(home.home) == before


DAMAGED = [b"{}", b"[]", b"null", b"3", b'"x"', b"\xff\xfe{", b'{"version": 2', b'{"version": 2, "runs": "x"}',
           b'{"version": 2, "runs": [{"files": [{"path": 1}], "records": []}]}',
           b'{"version": 2, "runs": [{"files": [], "records": [{"kind": "key", "path": "/x"}]}]}',
           b'{"version": 2, "runs": [{"files": [{"path": "/x", "copy": "../../../etc/passwd", "written": null}],'
           b' "records": []}]}',
           b'{"files": [{"path": "/x", "state": "file", "copy": "/etc/passwd", "mode": 1}]}',
           b'{"files": [{"path": "/x", "state": "odd"}]}', b"[" * 100000, b""]


@pytest.mark.parametrize("manifest", DAMAGED, ids=range(len(DAMAGED)))
@pytest.mark.parametrize("undo", [False, True])
def test_a_damaged_record_is_named_not_a_traceback(make_home, manifest, undo):
    home = make_home("mutt")
    folder = os.path.join(home.home, b".local/state/frasalinda/mail-client/mutt")
    os.makedirs(folder)
    with open(os.path.join(folder, b"manifest.json"), "wb") as f:
        f.write(manifest)
    before = snapshot(home.home)
    status, out, err = home.run("mutt", *(["--undo"] if undo else []))
    assert status == 1, out
    assert "Traceback" not in err and "manifest.json" in err and "damaged" in err
    assert snapshot(home.home) == before


# --- Owners, modes, kinds of file ---------------------------------------------------------


@pytest.mark.parametrize("client", ["mutt", "thunderbird", "claws-mail", "kmail"])
def test_mode_and_group_are_kept(make_home, client):
    home = make_home(client)
    path = home.path(SETTINGS[client])
    os.chmod(path, 0o640)
    group = 100 if ROOT else os.getegid()
    os.chown(path, -1, group)
    assert home.run(client)[0] == 0
    info = os.stat(path)
    assert (stat.S_IMODE(info.st_mode), info.st_gid, info.st_uid) == (0o640, group, os.geteuid())
    assert home.run(client, "--undo")[0] == 0
    info = os.stat(path)
    assert (stat.S_IMODE(info.st_mode), info.st_gid) == (0o640, group)


def test_kinds_of_file_refused_without_waiting(make_home):
    cases = []
    home = make_home("mutt")
    os.unlink(home.path(".muttrc"))
    os.mkfifo(home.path(".muttrc"))
    cases.append((home, "FIFO"))
    home = make_home("mutt")
    os.unlink(home.path(".muttrc"))
    os.symlink("/dev/null", home.path(".muttrc"))
    cases.append((home, "device"))
    home = make_home("thunderbird")
    os.chmod(home.path(SETTINGS["thunderbird"]), 0o444)
    cases.append((home, "read-only"))
    for home, what in cases:
        before = snapshot(home.home)
        client = "mutt" if what != "read-only" else "thunderbird"
        status, out, err = home.run(client, timeout=20)
        assert status == 1 and what in err, (what, out, err)
        assert snapshot(home.home) == before
        status, out, err = home.run("list", timeout=20)
        assert status == 0, err


@pytest.mark.skipif(not ROOT, reason="giving a file to another user needs root")
def test_another_user_s_file_and_home(make_home):
    home = make_home("mutt")
    os.chown(home.path(".muttrc"), OTHER, OTHER)
    before = snapshot(home.home)
    status, _, err = home.run("mutt")
    assert status == 1 and "belongs to another user" in err
    assert snapshot(home.home) == before
    # Root on the home of another user: run it as that user.
    home = make_home("mutt")
    subprocess.run(["chown", "-R", f"{OTHER}:{OTHER}", home.root], check=True)
    before = snapshot(home.home)
    status, _, err = home.run("mutt")
    assert status == 1 and "run it as that user" in err
    assert snapshot(home.home) == before
    status, _, err = home.run("mutt", user=OTHER)
    assert status == 0, err
    assert os.stat(home.path(".muttrc")).st_uid == OTHER


# --- mutt and neomutt ----------------------------------------------------------------------


def signature_read(client, home):
    done = subprocess.run([client, "-Q", "signature"], env=home.env(), capture_output=True, timeout=30,
                          cwd=home.home, stdin=subprocess.DEVNULL)
    return done.stdout.decode("utf-8", "replace")


HOOKS = [
    ("send-hook . 'set signature=~/.sig-mine'\n", None),
    ("folder-hook . set signature=~/.sig-b\n", None),
    ("account-hook imap://x 'set signature=\"~/.c\"'\n", None),
    ("reply-hook ~f@x 'unset signature'\n", None),
    ("source ~/.mutt-hooks\n", "send-hook '~t ana' 'set signature=~/.x'\n"),
]


@pytest.mark.parametrize("hook,sourced", HOOKS)
def test_a_hook_that_sets_the_signature_is_refused(make_home, hook, sourced):
    home = make_home("mutt")
    err = mutt_hook_refused(home, hook, ".mutt-hooks", sourced)
    where = ".mutt-hooks line 1" if sourced else ".muttrc line 5"
    assert where in err and "hook" in err and "nothing was changed" in err


def test_a_hook_that_leaves_the_signature_alone_is_fine(make_home):
    home = make_home("mutt")
    home.write(".muttrc", home.read(".muttrc") + b"send-hook . 'set realname=Ana'\n")
    assert home.run("mutt")[0] == 0


@pytest.mark.skipif(not installed("mutt"), reason="mutt is not installed")
@pytest.mark.parametrize("ending", [b"", b"set sig_dashes \\\n", b"set sig_dashes \\"])
def test_mutt_reads_the_line_it_was_given(make_home, ending):
    home = make_home("mutt")
    home.write(".muttrc", home.read(".muttrc") + ending)
    status, out, err = home.run("mutt")
    assert status == 0, err
    assert "firma.txt |" in signature_read("mutt", home)
    status, out, err = home.run("mutt")
    assert (status, "nothing to do" in out) == (0, True), out


@pytest.mark.skipif(not installed("mutt"), reason="mutt is not installed")
def test_mutt_s_versioned_muttrc(make_home):
    version = subprocess.run(["mutt", "-v"], capture_output=True).stdout.split()[1].decode()
    home = make_home("mutt")
    home.write(f".muttrc-{version}", b'set from="ana@example.org"\n')
    before = home.read(".muttrc")
    status, out, err = home.run("mutt")
    assert status == 0, err
    assert f".muttrc-{version}" in out
    assert home.read(".muttrc") == before
    assert "firma.txt |" in signature_read("mutt", home)


@pytest.mark.skipif(not (installed("mutt") and installed("neomutt")), reason="mutt and neomutt are needed")
def test_mutt_and_neomutt_in_one_file(make_home):
    home = make_home("mutt")
    original = home.read(".muttrc")
    status, out, err = home.run("neomutt")
    assert status == 0 and "in ~/.muttrc" in out, err
    changed = home.read(".muttrc")
    status, out, err = home.run("mutt")
    assert status == 0 and "recorded for mutt too" in out, (out, err)
    assert home.read(".muttrc") == changed
    status, out, err = home.run("mutt", "--undo")
    assert status == 0 and "stays" in out and "neomutt" in out, out
    assert home.read(".muttrc") == changed
    assert "firma.txt |" in signature_read("mutt", home)
    status, out, err = home.run("neomutt", "--undo")
    assert status == 0, err
    assert home.read(".muttrc") == original
    # The other order: each undo alone leaves the line to the other.
    assert home.run("mutt")[0] == 0 and home.run("neomutt")[0] == 0
    assert home.run("mutt", "--undo")[0] == 0
    assert home.read(".muttrc") == changed
    assert home.run("neomutt", "--undo")[0] == 0
    assert home.read(".muttrc") == original


# --- What the command says ------------------------------------------------------------------


def two_claws_accounts(home):
    accountrc = home.read(".claws-mail/accountrc")
    second = (accountrc.replace(b"[Account: 1]", b"[Account: 2]")
              .replace(b"address=ana@example.org", b"address=ana@trabajo.example")
              .replace(b"is_default=1", b"is_default=0"))
    home.write(".claws-mail/accountrc", accountrc + b"\n" + second)


def test_list_names_every_identity(make_home):
    home = make_home("claws-mail")
    two_claws_accounts(home)
    status, out, err = home.run("claws-mail", "--identity", "ana@trabajo.example")
    assert status == 0, err
    assert "ana@example.org (not set up)" in out
    assert "--mail-client claws-mail --identity ADDRESS" in out
    status, out, err = home.run("list")
    rows = [line.split() for line in out.splitlines() if line.startswith("claws-mail")]
    assert [(r[3], " ".join(r[4:])) for r in rows] == [("ana@example.org", "not set up"),
                                                      ("ana@trabajo.example", "signature from Frasalinda")]


def test_several_identities_set_up_says_which_and_names_the_others(make_home):
    home = make_home("claws-mail")
    two_claws_accounts(home)
    status, out, err = home.run("claws-mail")
    assert status == 0, err
    assert "for ana@example.org," in out
    assert "other identities, left as they were: ana@trabajo.example (not set up)" in out
    assert "frasalinda-launcher --mail-client claws-mail --identity ADDRESS" in out


WIDE = ("Una cita bastante larga para que el ancho de ajuste de la firma tenga que crecer por encima "
        "de los setenta y dos caracteres de siempre.")


def test_dry_run_writes_nothing_and_says_what_it_would(make_home):
    home = make_home("thunderbird")
    home.write_data(b"F\r\n", WIDE.encode() + b"\r\n")
    before = snapshot(home.home)
    status, out, err = home.run("thunderbird", "--dry-run")
    assert status == 0, err
    assert snapshot(home.home) == before
    assert "mail.identity.id1.sig_file: (none) -> \"" in out
    assert f"mailnews.wraplength: (none) -> {len(WIDE)}" in out
    assert "prefs.js" in out


@pytest.mark.parametrize("client,relative,raised", [
    ("claws-mail", ".claws-mail/clawsrc", f"linewrap_length={len(WIDE)}".encode()),
    ("thunderbird", SETTINGS["thunderbird"], f'"mailnews.wraplength", {len(WIDE)}'.encode()),
    ("kmail", ".config/kmail2rc", b"word-wrap=false"),
])
def test_wrap_width_raised_or_kept(make_home, client, relative, raised):
    home = make_home(client)
    home.write_data(b"F\r\n", WIDE.encode() + b"\r\n")
    status, out, err = home.run(client, "--keep-wrap")
    assert status == 0, err
    assert "--keep-wrap" in out and "1 quote(s) longer than" in out
    assert raised not in home.read(relative)
    assert home.run(client, "--undo")[0] == 0
    status, out, err = home.run(client)
    assert status == 0 and "your own lines are" in out, out
    assert raised in home.read(relative)


@pytest.mark.parametrize("args", [["mutt", "--identity", ""], ["mutt", "--identity="], ["list", "--undo"],
                                  ["list", "--identity", "a@b"], ["mutt", "--undo", "--dry-run"], ["mutt", "--x"],
                                  ["pine"], []])
def test_usage_errors(make_home, args):
    home = make_home("mutt")
    before = snapshot(home.home)
    status, out, err = home.run(*args)
    assert status == 2 and "usage:" in err, (out, err)
    assert snapshot(home.home) == before


def test_no_shared_state_between_homes(make_home):
    # The set-up's records live in the home's state folder, nowhere else.
    home = make_home("kmail")
    assert home.run("kmail")[0] == 0
    assert without_state(snapshot(home.home)) != {}
    assert os.listdir(os.path.join(home.home, b".local/state/frasalinda/mail-client")) == [b"kmail"]
    shutil.rmtree(os.path.join(home.home, b".local/state"))
