# SPDX-License-Identifier: GPL-3.0-or-later
"""The set-up on scratch homes holding each client's settings as the client
itself wrote them (fixtures/): the right keys change and nothing else, a copy
comes first, a second run changes nothing, --undo puts the bytes back, a
running client, a missing account or a failed write leave every file as it
was."""

import difflib
import os
import shutil
import signal
import subprocess
import tempfile

import pytest

from conftest import CLIENTS, FIXTURES, ROOT, installed, snapshot

QUOTE_UTF8 = ("«El que lee mucho y anda mucho, ve mucho y sabe mucho», decía Cervantes; "
              "y añadía que la pluma es la lengua del alma. — Miguel de Cervantes")
QUOTE_1252 = ("Más vale pájaro en mano que ciento volando, dice el refrán, y quien "
              "madruga encuentra la ayuda de Dios, según el refranero español")
LONGEST = max(len(QUOTE_UTF8), len(QUOTE_1252))
PREFS = ".thunderbird/a1f9ys4w.default-default/prefs.js"


def library(*extra):
    lines = [b"Corta.", QUOTE_UTF8.encode("utf-8"), QUOTE_1252.encode("cp1252"), b"-.-"]
    return b"\r\n".join(lines + [e.encode("utf-8") for e in extra]) + b"\r\n"


def firma():
    """firma.txt as Frasalinda writes it: the quote between two rules of 48 hyphens."""
    rule = "-" * 48
    return f"Ana Test\r\n{rule}\r\n{QUOTE_UTF8}\r\n{rule}\r\nFrasalinda\r\n".encode("utf-8")


@pytest.fixture
def home_of(make_home):
    def make(client=None, library_bytes=None):
        home = make_home(client)
        home.write_data(firma(), library_bytes if library_bytes is not None else library())
        return home
    return make


def changed_lines(before, after):
    """(removed, added) lines of a file, as sorted lists of text."""
    removed, added = [], []
    for line in difflib.ndiff(before.decode("utf-8").splitlines(), after.decode("utf-8").splitlines()):
        if line.startswith("- "):
            removed.append(line[2:])
        elif line.startswith("+ "):
            added.append(line[2:])
    return sorted(removed), sorted(added)


def evolution_schema():
    """Whether Evolution's settings schema is installed (evolution-common)."""
    return subprocess.run(["gsettings", "list-keys", "org.gnome.evolution.mail"], capture_output=True,
                          timeout=30).returncode == 0


def gsetting(home, key):
    keyfile = os.path.join(home.home, b".config/glib-2.0/settings/keyfile")
    try:
        with open(keyfile, encoding="utf-8") as f:
            for line in f:
                if line.startswith(key + "="):
                    return line.split("=", 1)[1].strip()
    except FileNotFoundError:
        pass
    return None


def edit(home, relative, old, new):
    data = home.read(relative)
    assert old in data
    home.write(relative, data.replace(old, new, 1))


# What the first run must change in each fixture: file -> (removed, added) lines.
def expected(client, home):
    firma_path = os.fsdecode(home.firma)
    if client == "claws-mail":
        return {".claws-mail/accountrc": (["signature_path=/tmp/mcap/claws/home/.signature"],
                                          [f"signature_path={firma_path}"]),
                ".claws-mail/clawsrc": (["linewrap_length=72"], [f"linewrap_length={LONGEST}"])}
    if client == "thunderbird":
        return {PREFS: ([], sorted(['user_pref("mail.identity.id1.attach_signature", true);',
                                    f'user_pref("mail.identity.id1.sig_file", "{firma_path}");',
                                    f'user_pref("mailnews.wraplength", {LONGEST});']))}
    if client == "evolution":
        return {".config/evolution/sources/cab9db11f2573b7c6465eb134a6f695e86ea7142.source":
                (["SignatureUid=none"], ["SignatureUid=frasalinda-firma"])}
    if client == "kmail":
        return {".config/emailidentities": (["Signature Enabled=false"], sorted([
                    "Signature Enabled=true", f"Signature File={firma_path}", "Signature Type=file"])),
                ".config/kmail2rc": ([], sorted(["", "[Composer]", "word-wrap=false"]))}
    line = "set signature=\"tr -d '\\r' < ~/.local/share/frasalinda/firma.txt |\""
    return {".muttrc" if client == "mutt" else ".config/neomutt/neomuttrc": ([], [line])}


NEW_FILES = {"evolution": {".config/evolution/sources/frasalinda-firma.source":
                           b"[Data Source]\nDisplayName=Frasalinda\nEnabled=true\nParent=\n\n"
                           b"[Mail Signature]\nMimeType=text/plain\n"}}


def decoys(client, home):
    """Files the client does not read, which must stay untouched: the profile
    profiles.ini marks Default=1 (installs.ini names the one in use), and
    the ~/.muttrc neomutt reads only when its own files are missing."""
    if client == "thunderbird":
        folder = home.path(".thunderbird/bkyr16fh.default")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(home.path(PREFS), folder)
    if client == "neomutt":
        shutil.copy(os.path.join(FIXTURES, "mutt", ".muttrc"), home.path(".muttrc"))


def needs(client):
    if client in ("mutt", "neomutt") and not installed(client):
        pytest.skip(f"{client} is not installed: the set-up checks what it composes")


@pytest.mark.parametrize("client", CLIENTS)
def test_first_run_changes_the_right_keys_and_backs_up(home_of, client):
    needs(client)
    home = home_of(client)
    decoys(client, home)
    before = snapshot(home.home)
    status, out, err = home.run(client)
    assert status == 0, err
    assert len(out.strip().splitlines()) == 1, out
    assert f"{client}: signature from ~/.local/share/frasalinda/firma.txt" in out
    after = snapshot(home.home)
    wanted = expected(client, home)
    for relative, (removed, added) in wanted.items():
        key = os.fsencode(relative)
        old = before.get(key, ("file", b""))[1]
        assert changed_lines(old, after[key][1]) == (removed, added), relative
    for relative, content in NEW_FILES.get(client, {}).items():
        assert after[os.fsencode(relative)][1] == content
    for key, entry in before.items():
        if os.fsdecode(key) not in wanted:
            assert after.get(key) == entry, f"{key} was touched"
    # A copy of each changed file's bytes, kept before the change.
    state = os.path.join(home.home, b".local/state/frasalinda/mail-client", client.encode())
    kept = [open(os.path.join(state, n), "rb").read() for n in os.listdir(state) if n.endswith(b".orig")]
    for relative in wanted:
        if os.fsencode(relative) in before:
            assert before[os.fsencode(relative)][1] in kept, f"no copy of {relative}"


def test_what_evolution_will_read(home_of):
    home = home_of("evolution")
    assert home.run("evolution")[0] == 0
    link = home.path(".config/evolution/signatures/frasalinda-firma")
    assert os.path.islink(link)
    # Evolution runs the signature file; it prints firma.txt without CRs.
    assert subprocess.run([link], capture_output=True, timeout=30).stdout == firma().replace(b"\r", b"")
    assert gsetting(home, "composer-word-wrap-length") == (str(LONGEST) if evolution_schema() else None)


@pytest.mark.parametrize("client", ["mutt", "neomutt"])
def test_what_mutt_and_neomutt_will_read(home_of, client):
    needs(client)
    home = home_of(client)
    decoys(client, home)
    assert home.run(client)[0] == 0
    value = subprocess.run([client, "-Q", "signature"], env=home.env(), capture_output=True, timeout=30,
                           cwd=home.home, stdin=subprocess.DEVNULL).stdout
    command = value.decode("utf-8").split("=", 1)[1].strip().strip('"')
    assert command.endswith("|"), command
    printed = subprocess.run(["sh", "-c", command[:-1]], env=home.env(), capture_output=True, timeout=30,
                             cwd=home.home).stdout
    assert printed == firma().replace(b"\r", b"")


# Each client reads the first of its files that exists; the set-up must change
# that one. The client itself says what it read.
MUTTRCS = [
    ("mutt", [".mutt/muttrc", ".config/mutt/muttrc"], ".mutt/muttrc"),
    ("mutt", [".config/mutt/muttrc"], ".config/mutt/muttrc"),
    ("mutt", [".muttrc", ".mutt/muttrc"], ".muttrc"),
    ("neomutt", [".config/mutt/muttrc", ".neomuttrc", ".muttrc"], ".config/mutt/muttrc"),
    ("neomutt", [".neomutt/neomuttrc", ".mutt/muttrc"], ".neomutt/neomuttrc"),
    ("neomutt", [".neomuttrc", ".muttrc"], ".neomuttrc"),
]


@pytest.mark.parametrize("client,files,chosen", MUTTRCS)
def test_the_muttrc_the_client_reads(home_of, client, files, chosen):
    needs(client)
    home = home_of()
    for relative in files:
        home.write(relative, f'set signature = "~/{relative}.firma"\n'.encode())
    before = snapshot(home.home)
    status, out, err = home.run(client)
    assert status == 0, err
    assert f"in ~/{chosen}" in out
    after = snapshot(home.home)
    assert [k for k in after if after[k] != before.get(k) and not k.startswith(b".local/state")] == \
        [os.fsencode(chosen)]
    read = subprocess.run([client, "-Q", "signature"], env=home.env(), capture_output=True, timeout=30,
                          cwd=home.home, stdin=subprocess.DEVNULL).stdout.decode("utf-8")
    assert "firma.txt |" in read


@pytest.mark.parametrize("client", CLIENTS)
def test_second_run_and_undo(home_of, client):
    needs(client)
    home = home_of(client)
    original = snapshot(home.home)
    assert home.run(client)[0] == 0
    once = snapshot(home.home)
    status, out, err = home.run(client)
    assert (status, "nothing to do" in out) == (0, True), err
    assert snapshot(home.home) == once
    status, out, err = home.run(client, "--undo")
    assert status == 0, err
    assert snapshot(home.home) == original
    if client == "evolution":
        assert gsetting(home, "composer-word-wrap-length") is None
    status, out, _ = home.run(client, "--undo")
    assert (status, "nothing to undo" in out) == (0, True)


# --- Which identity, which file (each once a part of one long test) -------------------------------


def test_which_identity_claws_default_and_named(home_of):
    # A second Claws Mail account, the default; --identity picks the first.
    home = home_of("claws-mail")
    accountrc = home.read(".claws-mail/accountrc")
    second = (accountrc.replace(b"[Account: 1]", b"[Account: 2]")
              .replace(b"address=ana@example.org", b"address=ana@trabajo.example")
              .replace(b"account_name=Ana Test", b"account_name=Trabajo"))
    home.write(".claws-mail/accountrc", accountrc.replace(b"is_default=1", b"is_default=0") + second)
    assert home.run("claws-mail")[1].split(" for ")[1].split(",")[0] == "ana@trabajo.example"
    sections = home.read(".claws-mail/accountrc").split(b"[Account: 2]")
    assert b"signature_path=/tmp/mcap/claws/home/.signature" in sections[0]
    assert b"signature_path=" + home.firma in sections[1]
    assert home.run("claws-mail", "--undo")[0] == 0
    assert home.run("claws-mail", "--identity", "ANA@example.org")[0] == 0
    sections = home.read(".claws-mail/accountrc").split(b"[Account: 2]")
    assert b"signature_path=" + home.firma in sections[0]
    assert b"signature_path=/tmp/mcap/claws/home/.signature" in sections[1]


OWN_TB = (b'user_pref("mail.identity.id1.attach_signature", false);\n'
          b'user_pref("mail.identity.id1.fullName", "Ana Test");\n'
          b'user_pref("mail.identity.id1.sig_file", "/home/ana/vieja.txt");\n'
          b'user_pref("mail.identity.id1.sig_file-rel", "[ProfD]../../vieja.txt");\n')


def test_which_file_thunderbird_own_signature_file(home_of):
    # A signature file chosen before, by hand: replaced where it stands, and the
    # path relative to the profile, which Thunderbird reads first, goes.
    home = home_of("thunderbird")
    edit(home, PREFS, b'user_pref("mail.identity.id1.fullName", "Ana Test");\n', OWN_TB)
    before = home.read(PREFS)
    assert home.run("thunderbird")[0] == 0
    assert changed_lines(before, home.read(PREFS)) == (sorted([
        'user_pref("mail.identity.id1.attach_signature", false);',
        'user_pref("mail.identity.id1.sig_file", "/home/ana/vieja.txt");',
        'user_pref("mail.identity.id1.sig_file-rel", "[ProfD]../../vieja.txt");']), sorted([
        'user_pref("mail.identity.id1.attach_signature", true);',
        f'user_pref("mail.identity.id1.sig_file", "{os.fsdecode(home.firma)}");',
        f'user_pref("mailnews.wraplength", {LONGEST});']))
    assert home.run("thunderbird", "--undo")[0] == 0
    assert home.read(PREFS) == before
    # user.js, which Thunderbird applies at every start, would undo the change.
    home.write(".thunderbird/a1f9ys4w.default-default/user.js",
               b'user_pref("mail.identity.id1.sig_file", "/home/ana/otra.txt");\n')
    status, _, err = home.run("thunderbird")
    assert (status, "user.js sets mail.identity.id1.sig_file" in err) == (1, True)
    assert home.read(PREFS) == before


def test_which_file_thunderbird_without_installs_ini(home_of):
    # Without installs.ini (an older Thunderbird), profiles.ini's Default=1.
    home = home_of("thunderbird")
    os.unlink(home.path(".thunderbird/installs.ini"))
    edit(home, ".thunderbird/profiles.ini",
         b"[InstallFDC34C9F024745EB]\nDefault=a1f9ys4w.default-default\nLocked=1\n\n", b"")
    edit(home, ".thunderbird/profiles.ini", b"Path=bkyr16fh.default\nDefault=1\n", b"Path=bkyr16fh.default\n")
    edit(home, ".thunderbird/profiles.ini", b"Path=a1f9ys4w.default-default\n",
         b"Path=a1f9ys4w.default-default\nDefault=1\n")
    decoys("thunderbird", home)
    decoy = home.read(".thunderbird/bkyr16fh.default/prefs.js")
    assert home.run("thunderbird")[0] == 0
    assert b"sig_file" in home.read(PREFS)
    assert home.read(".thunderbird/bkyr16fh.default/prefs.js") == decoy


def test_which_identity_kmail_default(home_of):
    # KMail's default identity is the one [General] names, not the first.
    home = home_of("kmail")
    identities = home.read(".config/emailidentities")
    other = identities.split(b"\n\n", 1)[1].replace(b"[Identity #0]", b"[Identity #1]").replace(
        b"ana@example.org", b"ana@trabajo.example").replace(b"uoid=1169265253", b"uoid=42")
    home.write(".config/emailidentities",
               identities.replace(b"Default Identity=1169265253", b"Default Identity=42") + b"\n" + other)
    status, out, err = home.run("kmail")
    assert status == 0, err
    assert "for ana@trabajo.example" in out
    groups = home.read(".config/emailidentities").split(b"[Identity #1]")
    assert b"Signature File=" not in groups[0]
    assert b"Signature File=" + home.firma in groups[1]


def test_which_file_kmail_expansion_marker(home_of):
    # A file KMail marked for expansion ([$e]) is the same key: replaced, not doubled.
    home = home_of("kmail")
    edit(home, ".config/emailidentities", b"Signature Enabled=false\n",
         b"Signature Enabled=true\nSignature File[$e]=$HOME/vieja.txt\nSignature Type=file\n")
    before = home.read(".config/emailidentities")
    assert home.run("kmail")[0] == 0
    assert changed_lines(before, home.read(".config/emailidentities")) == (
        ["Signature File[$e]=$HOME/vieja.txt"], [f"Signature File={os.fsdecode(home.firma)}"])


def test_which_identity_evolution_two_without_a_default(home_of):
    # Evolution: two identities and no default marked: --identity chooses.
    home = home_of("evolution")
    sources = ".config/evolution/sources/"
    identity = home.read(sources + "cab9db11f2573b7c6465eb134a6f695e86ea7142.source")
    home.write(sources + "0000000000000000000000000000000000000002.source",
               identity.replace(b"ana@example.org", b"ana@trabajo.example"))
    before = snapshot(home.home)
    status, _, err = home.run("evolution")
    assert status == 1
    assert "--identity ADDRESS (ana@trabajo.example, ana@example.org)" in err
    assert snapshot(home.home) == before
    assert home.run("evolution", "--identity", "ana@trabajo.example")[0] == 0
    assert b"SignatureUid=frasalinda-firma" in home.read(sources + "0000000000000000000000000000000000000002.source")
    assert b"SignatureUid=none" in home.read(sources + "cab9db11f2573b7c6465eb134a6f695e86ea7142.source")
    assert home.run("evolution", "--undo")[0] == 0
    if not evolution_schema():
        pytest.skip("Evolution's settings schema (evolution-common) is not installed: no default account")
    # The default account, as Evolution's settings name it, gives its identity.
    subprocess.run(["gsettings", "set", "org.gnome.Evolution.DefaultSources", "default-mail-account",
                    "5189c7e4ab6e5014010338c1869393dbe91e1e5c"], env=home.env(), check=True, timeout=30)
    status, out, err = home.run("evolution")
    assert status == 0, err
    assert "for ana@example.org," in out
    assert b"SignatureUid=frasalinda-firma" in home.read(sources + "cab9db11f2573b7c6465eb134a6f695e86ea7142.source")


def test_which_file_mutt_through_a_link(home_of):
    # A muttrc that is a symbolic link into a dotfiles folder stays a link.
    needs("mutt")
    home = home_of("mutt")
    os.makedirs(home.path("dotfiles"))
    os.rename(home.path(".muttrc"), home.path("dotfiles/muttrc"))
    os.symlink("dotfiles/muttrc", home.path(".muttrc"))
    before = home.read("dotfiles/muttrc")
    assert home.run("mutt")[0] == 0
    assert os.readlink(home.path(".muttrc")) == b"dotfiles/muttrc"
    assert b"set signature=" in home.read("dotfiles/muttrc")
    assert home.run("mutt", "--undo")[0] == 0
    assert os.readlink(home.path(".muttrc")) == b"dotfiles/muttrc"
    assert home.read("dotfiles/muttrc") == before


LONG_QUOTE = "Cita muy larga, " * 16  # 256 characters
HUGE_QUOTE = "x" * 1100
# client, extra library line, file, expected line, text in the message
WRAPS = [
    ("kmail", HUGE_QUOTE, ".config/kmail2rc", "word-wrap=false", "word wrap turned off (KMail wraps at 78 at most"),
    ("claws-mail", LONG_QUOTE, ".claws-mail/clawsrc", f"linewrap_length={len(LONG_QUOTE)}", "no quote is broken"),
    ("claws-mail", HUGE_QUOTE, ".claws-mail/clawsrc", "linewrap_auto=0", "automatic wrapping turned off"),
]


@pytest.mark.parametrize("client,extra,relative,line,message", WRAPS)
def test_wrap_limits(home_of, client, extra, relative, line, message):
    home = home_of(client, library(extra))
    status, out, err = home.run(client)
    assert status == 0, err
    assert message in out
    assert line in home.read(relative).decode("utf-8").splitlines()


def test_wrap_limits_evolution(home_of):
    home = home_of("evolution", library(LONG_QUOTE))
    status, out, err = home.run("evolution")
    assert status == 0, err
    if evolution_schema():
        assert ("1 quote(s) longer than 200 characters will still be broken: Evolution wraps at 200 at most"
                in out)
        assert gsetting(home, "composer-word-wrap-length") == "200"
    else:
        assert "Evolution's settings (org.gnome.evolution.mail) are not installed" in out
        assert gsetting(home, "composer-word-wrap-length") is None


class StandIn:
    """A real process with the client's name (a copy of sleep), run with a HOME."""

    def __init__(self, name, home):
        self.folder = tempfile.mkdtemp(prefix="frasalinda-proc-")
        program = os.path.join(self.folder, name)
        shutil.copy(shutil.which("sleep"), program)
        self.process = subprocess.Popen([program, "300"], env={"HOME": home, "PATH": "/usr/bin:/bin"})

    def stop(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


RUNNING = [("thunderbird", "thunderbird", "it rewrites its settings when it quits"),
           ("claws-mail", "claws-mail", "it rewrites its settings when it quits"),
           ("evolution", "evolution", "its source registry rewrites"),
           ("evolution", "evolution-source-registry", "evolution --force-shutdown"),
           ("kmail", "kmail", "it writes its settings while it runs"),
           ("mutt", "mutt", "it reads its settings only when it starts"),
           ("neomutt", "neomutt", "it reads its settings only when it starts")]


@pytest.mark.parametrize("client,process,why", RUNNING)
def test_running_client_is_refused(home_of, client, process, why):
    needs(client)
    home = home_of(client)
    before = snapshot(home.home)
    stand_in = StandIn(process, home.home)
    try:
        status, out, err = home.run(client)
        assert (status, "is running" in err, why in err) == (1, True, True), (out, err)
        assert snapshot(home.home) == before
        assert home.run(client, "--undo")[0] == 1
    finally:
        stand_in.stop()
    # The same client run for another home does not touch these files.
    other = StandIn(process, tempfile.gettempdir())
    try:
        assert home.run(client)[0] == 0
    finally:
        other.stop()


@pytest.mark.parametrize("client", CLIENTS)
def test_no_account_is_refused(home_of, client):
    home = home_of()
    before = snapshot(home.home)
    status, out, err = home.run(client)
    assert status == 1, out
    assert ("has no settings file yet" if client in ("mutt", "neomutt") else
            "open it once and create your account") in err
    assert snapshot(home.home) == before


def test_refusals_that_write_nothing(home_of):
    home = home_of("claws-mail")
    before = snapshot(home.home)
    status, _, err = home.run("claws-mail", "--identity", "nadie@example.org")
    assert (status, "no account with the address or name nadie@example.org" in err) == (1, True), err
    assert snapshot(home.home) == before
    # Settings it cannot read: a width that is no number, a file it may not open.
    edit(home, ".claws-mail/clawsrc", b"linewrap_length=72\n", b"linewrap_length=setenta\n")
    before = snapshot(home.home)
    status, _, err = home.run("claws-mail")
    assert (status, "'setenta' is not a number" in err) == (1, True)
    assert snapshot(home.home) == before
    edit(home, ".claws-mail/clawsrc", b"linewrap_length=setenta\n", b"linewrap_length=72\n")
    user = 65534 if os.geteuid() == 0 else None
    if user is not None:
        subprocess.run(["chown", "-R", f"{user}:{user}", home.root], check=True)
        os.chmod(home.root, 0o755)
    before = snapshot(home.home)
    mode = os.stat(home.path(".claws-mail/accountrc")).st_mode
    os.chmod(home.path(".claws-mail/accountrc"), 0)
    status, _, err = home.run("claws-mail", user=user)
    os.chmod(home.path(".claws-mail/accountrc"), mode)
    assert (status, "cannot read" in err and "accountrc" in err) == (1, True), err
    assert snapshot(home.home) == before
    os.unlink(home.firma)
    before = snapshot(home.home)
    status, _, err = home.run("claws-mail", user=user)
    assert (status, "start Frasalinda once" in err) == (1, True)
    assert snapshot(home.home) == before


def test_unknown_name_and_list(home_of):
    home = home_of("claws-mail")
    status, out, err = home.run("pine")
    assert status == 2
    for client in CLIENTS:
        assert client in err
    assert home.run("claws-mail")[0] == 0
    status, out, err = home.run("list")
    assert status == 0, err
    rows = {line.split()[0]: line for line in out.splitlines()}
    assert sorted(rows) == sorted(CLIENTS)
    assert "account ana@example.org" in rows["claws-mail"]
    assert "signature from Frasalinda" in rows["claws-mail"]
    for client in CLIENTS:
        assert ("not installed" if not installed(client) else " installed") in rows[client]
        if client != "claws-mail":
            assert "no account" in rows[client]


# A folder that cannot be written: for root, that means running the command
# as another user, since root writes anywhere.
@pytest.mark.parametrize("client,folder", [("evolution", ".config/evolution/sources"), ("claws-mail", ".claws-mail"),
                                           ("thunderbird", ".thunderbird/a1f9ys4w.default-default")])
def test_failed_write_leaves_nothing_half_written(home_of, client, folder):
    user = 65534 if os.geteuid() == 0 else None
    home = home_of(client)
    if user is not None:
        subprocess.run(["chown", "-R", f"{user}:{user}", home.root], check=True)
        os.chmod(home.root, 0o755)
    os.chmod(home.path(folder), 0o555)
    before = snapshot(home.home)
    status, out, err = home.run(client, user=user)
    assert status == 1, out
    assert "nothing was changed" in err
    # It names the user's file, never a temporary one beside it.
    named = err.split("cannot write ~/", 1)[1].split(": ", 1)[0]
    assert os.path.exists(home.path(named)), err
    os.chmod(home.path(folder), 0o755)
    assert snapshot(home.home) == before


def test_the_package_runs_as_a_module(home_of):
    home = home_of("claws-mail")
    done = subprocess.run(["python3", "-m", "mailsetup", "claws-mail", "--dry-run"], env=home.env(), cwd=ROOT, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr
    assert b"claws-mail: what the set-up would change" in done.stdout
