#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""frasalinda-launcher --mail-client on scratch homes holding each client's
settings as the client itself wrote them (fixtures/): the right keys change
and nothing else, a backup comes first, a second run changes nothing, --undo
puts the bytes back, a running client, a missing account or a failed write
leave every file as it was.

    test_mail_client.py LAUNCHER
"""

import difflib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
LAUNCHER = None
CLIENTS = ("thunderbird", "claws-mail", "evolution", "kmail", "mutt", "neomutt")

QUOTE_UTF8 = ("«El que lee mucho y anda mucho, ve mucho y sabe mucho», decía Cervantes; "
              "y añadía que la pluma es la lengua del alma. — Miguel de Cervantes")
QUOTE_1252 = ("Más vale pájaro en mano que ciento volando, dice el refrán, y quien "
              "madruga encuentra la ayuda de Dios, según el refranero español")


def library(*extra):
    lines = [b"Corta.", QUOTE_UTF8.encode("utf-8"), QUOTE_1252.encode("cp1252"), b"-.-"]
    return b"\r\n".join(lines + [e.encode("utf-8") for e in extra]) + b"\r\n"


def firma():
    return ("Ana Test\r\n" + "-" * 40 + "\r\n" + QUOTE_UTF8 + "\r\n" + "-" * 40 +
            "\r\nFrasalinda\r\n").encode("utf-8")


LONGEST = max(len(QUOTE_UTF8), len(QUOTE_1252))


def snapshot(root):
    """Every file, link and folder under root: path -> bytes, link target or None.
    GLib's key file backend (Evolution's wrap width here) makes its folder when
    it is first read: it is left out, and gsetting() reads it."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            key = os.path.relpath(path, root)
            if key.startswith(".config/glib-2.0"):
                continue
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[key] = ("folder",)
            else:
                with open(path, "rb") as f:
                    found[key] = ("file", f.read(), os.stat(path).st_mode & 0o7777)
    return found


def changed_lines(before, after):
    """(removed, added) lines of a file, as sorted lists of text."""
    a = before.decode("utf-8").splitlines()
    b = after.decode("utf-8").splitlines()
    removed, added = [], []
    for line in difflib.ndiff(a, b):
        if line.startswith("- "):
            removed.append(line[2:])
        elif line.startswith("+ "):
            added.append(line[2:])
    return sorted(removed), sorted(added)


class Home:
    """A scratch home with one client's fixture and a data folder."""

    def __init__(self, client=None, library_bytes=None):
        self.root = tempfile.mkdtemp(prefix="frasalinda-mail-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        if client:
            shutil.copytree(os.path.join(FIXTURES, client), self.home, dirs_exist_ok=True)
        self.data = os.path.join(self.home, ".local", "share", "frasalinda")
        os.makedirs(self.data)
        self.firma = os.path.join(self.data, "firma.txt")
        with open(self.firma, "wb") as f:
            f.write(firma())
        with open(os.path.join(self.data, "biblio.vlr"), "wb") as f:
            f.write(library_bytes if library_bytes is not None else library())
        self.state = os.path.join(self.home, ".local", "state", "frasalinda", "mail-client")

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        env.update(HOME=self.home, GSETTINGS_BACKEND="keyfile", LC_ALL="C.UTF-8")
        return env

    def run(self, *args, user=None):
        command = [LAUNCHER, "--mail-client", *args]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        done = subprocess.run(command, env=self.env(), capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def read(self, relative):
        with open(os.path.join(self.home, relative), "rb") as f:
            return f.read()

    def path(self, relative):
        return os.path.join(self.home, relative)

    def remove(self):
        subprocess.run(["chmod", "-R", "u+rwX", self.root], check=False)
        shutil.rmtree(self.root, ignore_errors=True)


def evolution_schema():
    """Whether Evolution's settings schema is installed (evolution-common)."""
    done = subprocess.run(["gsettings", "list-keys", "org.gnome.evolution.mail"],
                          capture_output=True, timeout=30)
    return done.returncode == 0


def gsetting(home, key):
    keyfile = os.path.join(home.home, ".config", "glib-2.0", "settings", "keyfile")
    try:
        with open(keyfile, encoding="utf-8") as f:
            for line in f:
                if line.startswith(key + "="):
                    return line.split("=", 1)[1].strip()
    except FileNotFoundError:
        pass
    return None


# What the first run must change in each fixture: file -> (removed, added)
# lines, new files, and a check of what the client will read.
def expected(client, home):
    firma_path = home.firma
    if client == "claws-mail":
        return {
            ".claws-mail/accountrc": (["signature_path=/tmp/mcap/claws/home/.signature"],
                                      [f"signature_path={firma_path}"]),
            ".claws-mail/clawsrc": (["linewrap_length=72"], [f"linewrap_length={LONGEST}"]),
        }
    if client == "thunderbird":
        return {
            ".thunderbird/a1f9ys4w.default-default/prefs.js": ([], sorted([
                'user_pref("mail.identity.id1.attach_signature", true);',
                f'user_pref("mail.identity.id1.sig_file", "{firma_path}");',
                f'user_pref("mailnews.wraplength", {LONGEST});'])),
        }
    if client == "evolution":
        return {
            ".config/evolution/sources/cab9db11f2573b7c6465eb134a6f695e86ea7142.source":
                (["SignatureUid=none"], ["SignatureUid=frasalinda-firma"]),
        }
    if client == "kmail":
        return {
            ".config/emailidentities": (["Signature Enabled=false"], sorted([
                "Signature Enabled=true", f"Signature File={firma_path}", "Signature Type=file"])),
            ".config/kmail2rc": ([], sorted(["", "[Composer]", "word-wrap=false"])),
        }
    line = "set signature=\"tr -d '\\r' < ~/.local/share/frasalinda/firma.txt |\""
    if client == "mutt":
        return {".muttrc": ([], [line])}
    return {".config/neomutt/neomuttrc": ([], [line])}


NEW_FILES = {
    "evolution": {
        ".config/evolution/sources/frasalinda-firma.source":
            b"[Data Source]\nDisplayName=Frasalinda\nEnabled=true\nParent=\n\n"
            b"[Mail Signature]\nMimeType=text/plain\n",
    },
}


def decoys(client, home):
    """Files the client does not read, which must stay untouched: the profile
    profiles.ini marks Default=1 (installs.ini names the one in use), and
    the ~/.muttrc neomutt reads only when its own files are missing."""
    if client == "thunderbird":
        folder = home.path(".thunderbird/bkyr16fh.default")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(home.path(".thunderbird/a1f9ys4w.default-default/prefs.js"), folder)
    if client == "neomutt":
        shutil.copy(os.path.join(FIXTURES, "mutt", ".muttrc"), home.path(".muttrc"))


class Stand_in:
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


class MailClientSetUp(unittest.TestCase):
    def home(self, client=None, library_bytes=None):
        home = Home(client, library_bytes)
        self.addCleanup(home.remove)
        return home

    def test_first_run_changes_the_right_keys_and_backs_up(self):
        for client in CLIENTS:
            with self.subTest(client=client):
                home = self.home(client)
                decoys(client, home)
                before = snapshot(home.home)
                status, out, err = home.run(client)
                self.assertEqual(status, 0, err)
                self.assertEqual(len(out.strip().splitlines()), 1, out)
                self.assertIn(f"{client}: signature from ~/.local/share/frasalinda/firma.txt", out)
                after = snapshot(home.home)
                wanted = expected(client, home)
                for relative, (removed, added) in wanted.items():
                    old = before.get(relative, ("file", b""))[1]
                    self.assertEqual(changed_lines(old, after[relative][1]), (removed, added), relative)
                for relative, content in NEW_FILES.get(client, {}).items():
                    self.assertEqual(after[relative][1], content)
                for relative, entry in before.items():
                    if relative not in wanted:
                        self.assertEqual(after.get(relative), entry, f"{relative} was touched")
                # A copy of each changed file's bytes, kept before the change.
                for relative in wanted:
                    if relative in before:
                        copies = [os.path.join(home.state, client, name)
                                  for name in os.listdir(os.path.join(home.state, client))
                                  if name.endswith(".orig")]
                        kept = []
                        for copy in copies:
                            with open(copy, "rb") as f:
                                kept.append(f.read())
                        self.assertIn(before[relative][1], kept, f"no backup of {relative}")

    def test_what_the_clients_will_read(self):
        home = self.home("evolution")
        self.assertEqual(home.run("evolution")[0], 0)
        link = home.path(".config/evolution/signatures/frasalinda-firma")
        self.assertTrue(os.path.islink(link))
        # Evolution runs the signature file; it prints firma.txt without CRs.
        printed = subprocess.run([link], capture_output=True, timeout=30).stdout
        self.assertEqual(printed, firma().replace(b"\r", b""))
        if evolution_schema():
            self.assertEqual(gsetting(home, "composer-word-wrap-length"), str(LONGEST))
        else:
            self.assertIsNone(gsetting(home, "composer-word-wrap-length"))

        for client in ("mutt", "neomutt"):
            if not shutil.which(client):
                continue
            with self.subTest(client=client):
                home = self.home(client)
                decoys(client, home)
                self.assertEqual(home.run(client)[0], 0)
                value = subprocess.run([client, "-Q", "signature"], env=home.env(),
                                       capture_output=True, timeout=30, cwd=home.home).stdout
                command = value.decode("utf-8").split("=", 1)[1].strip().strip('"')
                self.assertTrue(command.endswith("|"), command)
                printed = subprocess.run(["sh", "-c", command[:-1]], env=home.env(),
                                         capture_output=True, timeout=30, cwd=home.home).stdout
                self.assertEqual(printed, firma().replace(b"\r", b""))

    def test_the_muttrc_the_client_reads(self):
        # Each client reads the first of its files that exists; the set-up must
        # change that one. The client itself says what it read.
        cases = [
            ("mutt", [".mutt/muttrc", ".config/mutt/muttrc"], ".mutt/muttrc"),
            ("mutt", [".config/mutt/muttrc"], ".config/mutt/muttrc"),
            ("mutt", [".muttrc", ".mutt/muttrc"], ".muttrc"),
            ("neomutt", [".config/mutt/muttrc", ".neomuttrc", ".muttrc"], ".config/mutt/muttrc"),
            ("neomutt", [".neomutt/neomuttrc", ".mutt/muttrc"], ".neomutt/neomuttrc"),
            ("neomutt", [".neomuttrc", ".muttrc"], ".neomuttrc"),
        ]
        for client, files, chosen in cases:
            if not shutil.which(client):
                continue
            with self.subTest(client=client, files=files):
                home = self.home()
                for relative in files:
                    os.makedirs(os.path.dirname(home.path(relative)), exist_ok=True)
                    with open(home.path(relative), "w") as f:
                        f.write(f'set signature = "~/{relative}.firma"\n')
                before = snapshot(home.home)
                status, out, err = home.run(client)
                self.assertEqual(status, 0, err)
                self.assertIn(f"in ~/{chosen}", out)
                after = snapshot(home.home)
                self.assertEqual([k for k in after if after[k] != before.get(k)
                                  and not k.startswith(".local/state")], [chosen])
                read = subprocess.run([client, "-Q", "signature"], env=home.env(), capture_output=True,
                                      timeout=30, cwd=home.home).stdout.decode("utf-8")
                self.assertIn("firma.txt |", read)

    def test_second_run_and_undo(self):
        for client in CLIENTS:
            with self.subTest(client=client):
                home = self.home(client)
                original = snapshot(home.home)
                self.assertEqual(home.run(client)[0], 0)
                once = snapshot(home.home)
                status, out, err = home.run(client)
                self.assertEqual(status, 0, err)
                self.assertIn("nothing to do", out)
                self.assertEqual(snapshot(home.home), once)
                status, out, err = home.run(client, "--undo")
                self.assertEqual(status, 0, err)
                restored = snapshot(home.home)
                self.assertEqual(restored, original)
                if client == "evolution":
                    self.assertIsNone(gsetting(home, "composer-word-wrap-length"))
                status, out, _ = home.run(client, "--undo")
                self.assertEqual(status, 0)
                self.assertIn("nothing to undo", out)

    def edit(self, home, relative, old, new):
        data = home.read(relative)
        self.assertIn(old, data)
        with open(home.path(relative), "wb") as f:
            f.write(data.replace(old, new, 1))

    def test_which_identity_and_which_file(self):
        prefs = ".thunderbird/a1f9ys4w.default-default/prefs.js"

        # A second Claws Mail account, the default; --identity picks the first.
        home = self.home("claws-mail")
        accountrc = home.read(".claws-mail/accountrc")
        second = (accountrc.replace(b"[Account: 1]", b"[Account: 2]")
                  .replace(b"address=ana@example.org", b"address=ana@trabajo.example")
                  .replace(b"account_name=Ana Test", b"account_name=Trabajo"))
        first = accountrc.replace(b"is_default=1", b"is_default=0")
        with open(home.path(".claws-mail/accountrc"), "wb") as f:
            f.write(first + second)
        self.assertEqual(home.run("claws-mail")[1].split(" for ")[1].split(",")[0], "ana@trabajo.example")
        sections = home.read(".claws-mail/accountrc").split(b"[Account: 2]")
        self.assertIn(b"signature_path=/tmp/mcap/claws/home/.signature", sections[0])
        self.assertIn(f"signature_path={home.firma}".encode(), sections[1])
        self.assertEqual(home.run("claws-mail", "--undo")[0], 0)
        status, out, _ = home.run("claws-mail", "--identity", "ANA@example.org")
        self.assertEqual(status, 0)
        sections = home.read(".claws-mail/accountrc").split(b"[Account: 2]")
        self.assertIn(f"signature_path={home.firma}".encode(), sections[0])
        self.assertIn(b"signature_path=/tmp/mcap/claws/home/.signature", sections[1])

        # A signature file chosen before, by hand: replaced where it stands,
        # and the path relative to the profile, which Thunderbird reads first, goes.
        home = self.home("thunderbird")
        self.edit(home, prefs, b'user_pref("mail.identity.id1.fullName", "Ana Test");\n',
                  b'user_pref("mail.identity.id1.attach_signature", false);\n'
                  b'user_pref("mail.identity.id1.fullName", "Ana Test");\n'
                  b'user_pref("mail.identity.id1.sig_file", "/home/ana/vieja.txt");\n'
                  b'user_pref("mail.identity.id1.sig_file-rel", "[ProfD]../../vieja.txt");\n')
        before = home.read(prefs)
        self.assertEqual(home.run("thunderbird")[0], 0)
        self.assertEqual(changed_lines(before, home.read(prefs)), (sorted([
            'user_pref("mail.identity.id1.attach_signature", false);',
            'user_pref("mail.identity.id1.sig_file", "/home/ana/vieja.txt");',
            'user_pref("mail.identity.id1.sig_file-rel", "[ProfD]../../vieja.txt");']), sorted([
            'user_pref("mail.identity.id1.attach_signature", true);',
            f'user_pref("mail.identity.id1.sig_file", "{home.firma}");',
            f'user_pref("mailnews.wraplength", {LONGEST});'])))
        self.assertEqual(home.run("thunderbird", "--undo")[0], 0)
        self.assertEqual(home.read(prefs), before)

        # user.js, which Thunderbird applies at every start, would undo the change.
        with open(home.path(".thunderbird/a1f9ys4w.default-default/user.js"), "w") as f:
            f.write('user_pref("mail.identity.id1.sig_file", "/home/ana/otra.txt");\n')
        status, _, err = home.run("thunderbird")
        self.assertEqual((status, "user.js sets mail.identity.id1.sig_file" in err), (1, True))
        self.assertEqual(home.read(prefs), before)

        # Without installs.ini (an older Thunderbird), profiles.ini's Default=1.
        home = self.home("thunderbird")
        os.unlink(home.path(".thunderbird/installs.ini"))
        self.edit(home, ".thunderbird/profiles.ini", b"[InstallFDC34C9F024745EB]\nDefault=a1f9ys4w.default-default\nLocked=1\n\n", b"")
        self.edit(home, ".thunderbird/profiles.ini", b"Path=bkyr16fh.default\nDefault=1\n", b"Path=bkyr16fh.default\n")
        self.edit(home, ".thunderbird/profiles.ini", b"Path=a1f9ys4w.default-default\n",
                  b"Path=a1f9ys4w.default-default\nDefault=1\n")
        decoys("thunderbird", home)
        decoy = home.read(".thunderbird/bkyr16fh.default/prefs.js")
        self.assertEqual(home.run("thunderbird")[0], 0)
        self.assertIn(b"sig_file", home.read(prefs))
        self.assertEqual(home.read(".thunderbird/bkyr16fh.default/prefs.js"), decoy)

        # KMail's default identity is the one [General] names, not the first.
        home = self.home("kmail")
        identities = home.read(".config/emailidentities")
        other = identities.split(b"\n\n", 1)[1].replace(b"[Identity #0]", b"[Identity #1]").replace(
            b"ana@example.org", b"ana@trabajo.example").replace(b"uoid=1169265253", b"uoid=42")
        with open(home.path(".config/emailidentities"), "wb") as f:
            f.write(identities.replace(b"Default Identity=1169265253", b"Default Identity=42") + b"\n" + other)
        status, out, err = home.run("kmail")
        self.assertEqual(status, 0, err)
        self.assertIn("for ana@trabajo.example", out)
        groups = home.read(".config/emailidentities").split(b"[Identity #1]")
        self.assertNotIn(b"Signature File=", groups[0])
        self.assertIn(f"Signature File={home.firma}".encode(), groups[1])

        # A file KMail marked for expansion ([$e]) is the same key: replaced, not doubled.
        home = self.home("kmail")
        self.edit(home, ".config/emailidentities", b"Signature Enabled=false\n",
                  b"Signature Enabled=true\nSignature File[$e]=$HOME/vieja.txt\nSignature Type=file\n")
        before = home.read(".config/emailidentities")
        self.assertEqual(home.run("kmail")[0], 0)
        self.assertEqual(changed_lines(before, home.read(".config/emailidentities")),
                         (["Signature File[$e]=$HOME/vieja.txt"], [f"Signature File={home.firma}"]))

        # Evolution: two identities and no default marked: --identity chooses.
        home = self.home("evolution")
        sources = ".config/evolution/sources/"
        identity = home.read(sources + "cab9db11f2573b7c6465eb134a6f695e86ea7142.source")
        with open(home.path(sources + "0000000000000000000000000000000000000002.source"), "wb") as f:
            f.write(identity.replace(b"ana@example.org", b"ana@trabajo.example"))
        before = snapshot(home.home)
        status, _, err = home.run("evolution")
        self.assertEqual(status, 1)
        self.assertIn("--identity ADDRESS (ana@trabajo.example, ana@example.org)", err)
        self.assertEqual(snapshot(home.home), before)
        self.assertEqual(home.run("evolution", "--identity", "ana@trabajo.example")[0], 0)
        self.assertIn(b"SignatureUid=frasalinda-firma",
                      home.read(sources + "0000000000000000000000000000000000000002.source"))
        self.assertIn(b"SignatureUid=none", home.read(sources + "cab9db11f2573b7c6465eb134a6f695e86ea7142.source"))
        # The default account, as Evolution's settings name it, gives its identity.
        self.assertEqual(home.run("evolution", "--undo")[0], 0)
        if evolution_schema():
            subprocess.run(["gsettings", "set", "org.gnome.Evolution.DefaultSources", "default-mail-account",
                            "5189c7e4ab6e5014010338c1869393dbe91e1e5c"], env=home.env(), check=True, timeout=30)
            status, out, err = home.run("evolution")
            self.assertEqual(status, 0, err)
            self.assertIn("for ana@example.org,", out)
            self.assertIn(b"SignatureUid=frasalinda-firma",
                          home.read(sources + "cab9db11f2573b7c6465eb134a6f695e86ea7142.source"))

        # A muttrc that is a symbolic link into a dotfiles folder stays a link.
        home = self.home("mutt")
        os.makedirs(home.path("dotfiles"))
        os.rename(home.path(".muttrc"), home.path("dotfiles/muttrc"))
        os.symlink("dotfiles/muttrc", home.path(".muttrc"))
        before = home.read("dotfiles/muttrc")
        self.assertEqual(home.run("mutt")[0], 0)
        self.assertEqual(os.readlink(home.path(".muttrc")), "dotfiles/muttrc")
        self.assertIn(b"set signature=", home.read("dotfiles/muttrc"))
        self.assertEqual(home.run("mutt", "--undo")[0], 0)
        self.assertEqual(os.readlink(home.path(".muttrc")), "dotfiles/muttrc")
        self.assertEqual(home.read("dotfiles/muttrc"), before)

    def test_wrap_limits(self):
        long_quote = "Cita muy larga, " * 16  # 256 characters
        huge_quote = "x" * 1100
        cases = [
            # client, extra library line, file, expected lines, text in the message
            ("evolution", long_quote, None, None, "1 quote(s) longer than 200 characters will still be "
             "broken: Evolution wraps at 200 at most"),
            ("kmail", huge_quote, ".config/kmail2rc", "word-wrap=false", "word wrap turned off (KMail wraps at 78 at most"),
            ("claws-mail", long_quote, ".claws-mail/clawsrc", f"linewrap_length={len(long_quote)}",
             "no quote is broken"),
            ("claws-mail", huge_quote, ".claws-mail/clawsrc", "linewrap_auto=0", "automatic wrapping turned off"),
        ]
        if not evolution_schema():
            cases[0] = ("evolution", long_quote, None, None, "Evolution's settings (org.gnome.evolution.mail) "
                        "are not installed")
        for client, extra, relative, line, message in cases:
            with self.subTest(client=client, width=len(extra)):
                home = self.home(client, library(extra))
                status, out, err = home.run(client)
                self.assertEqual(status, 0, err)
                self.assertIn(message, out)
                if relative:
                    self.assertIn(line, home.read(relative).decode("utf-8").splitlines())
                else:
                    self.assertEqual(gsetting(home, "composer-word-wrap-length"),
                                     "200" if evolution_schema() else None)

    def test_running_client_is_refused(self):
        for client, process in [("thunderbird", "thunderbird"), ("claws-mail", "claws-mail"),
                                ("evolution", "evolution"), ("evolution", "evolution-source-registry"),
                                ("kmail", "kmail"), ("mutt", "mutt"), ("neomutt", "neomutt")]:
            with self.subTest(process=process):
                home = self.home(client)
                before = snapshot(home.home)
                stand_in = Stand_in(process, home.home)
                try:
                    status, out, err = home.run(client)
                    self.assertEqual(status, 1, out)
                    self.assertIn("is running", err)
                    self.assertEqual(snapshot(home.home), before)
                    status, _, err = home.run(client, "--undo")
                    self.assertEqual(status, 1)
                finally:
                    stand_in.stop()
                # The same client run for another home does not touch these files.
                other = Stand_in(process, tempfile.gettempdir())
                try:
                    self.assertEqual(home.run(client)[0], 0)
                finally:
                    other.stop()

    def test_no_account_is_refused(self):
        for client in CLIENTS:
            with self.subTest(client=client):
                home = self.home()
                before = snapshot(home.home)
                status, out, err = home.run(client)
                self.assertEqual(status, 1, out)
                if client in ("mutt", "neomutt"):
                    self.assertIn("has no settings file yet", err)
                else:
                    self.assertIn("open it once and create your account", err)
                self.assertEqual(snapshot(home.home), before)

    def test_refusals_that_write_nothing(self):
        home = self.home("claws-mail")
        before = snapshot(home.home)
        status, _, err = home.run("claws-mail", "--identity", "nadie@example.org")
        self.assertEqual((status, "no account with the address nadie@example.org" in err), (1, True))
        self.assertEqual(snapshot(home.home), before)
        # Settings it cannot read: a width that is no number, a file it may not open.
        self.edit(home, ".claws-mail/clawsrc", b"linewrap_length=72\n", b"linewrap_length=setenta\n")
        before = snapshot(home.home)
        status, _, err = home.run("claws-mail")
        self.assertEqual((status, "'setenta' is not a number" in err), (1, True))
        self.assertEqual(snapshot(home.home), before)
        self.edit(home, ".claws-mail/clawsrc", b"linewrap_length=setenta\n", b"linewrap_length=72\n")
        user = 65534 if os.geteuid() == 0 else None
        if user is not None:
            subprocess.run(["chown", "-R", f"{user}:{user}", home.root], check=True)
        before = snapshot(home.home)
        mode = os.stat(home.path(".claws-mail/accountrc")).st_mode
        os.chmod(home.path(".claws-mail/accountrc"), 0)
        status, _, err = home.run("claws-mail", user=user)
        os.chmod(home.path(".claws-mail/accountrc"), mode)
        self.assertEqual((status, "cannot read" in err and "accountrc" in err), (1, True), err)
        self.assertEqual(snapshot(home.home), before)
        os.unlink(home.firma)
        before = snapshot(home.home)
        status, _, err = home.run("claws-mail", user=user)
        self.assertEqual((status, "start Frasalinda once" in err), (1, True))
        self.assertEqual(snapshot(home.home), before)

    def test_unknown_name_and_list(self):
        home = self.home("claws-mail")
        status, out, err = home.run("pine")
        self.assertEqual(status, 2)
        for client in CLIENTS:
            self.assertIn(client, err)
        self.assertEqual(home.run("claws-mail")[0], 0)
        status, out, err = home.run("list")
        self.assertEqual(status, 0, err)
        rows = {line.split()[0]: line for line in out.splitlines()}
        self.assertEqual(sorted(rows), sorted(CLIENTS))
        self.assertIn("account ana@example.org", rows["claws-mail"])
        self.assertIn("signature from Frasalinda", rows["claws-mail"])
        for client in CLIENTS:
            installed = shutil.which(client) is not None
            self.assertIn("not installed" if not installed else " installed", rows[client])
            if client != "claws-mail":
                self.assertIn("no account", rows[client])

    def test_failed_write_leaves_nothing_half_written(self):
        # A folder that cannot be written: for root, that means running the
        # command as another user, since root writes anywhere.
        user = 65534 if os.geteuid() == 0 else None
        cases = [("evolution", ".config/evolution/sources"), ("claws-mail", ".claws-mail"),
                 ("thunderbird", ".thunderbird/a1f9ys4w.default-default")]
        for client, folder in cases:
            with self.subTest(client=client):
                home = self.home(client)
                if user is not None:
                    subprocess.run(["chown", "-R", f"{user}:{user}", home.root], check=True)
                    os.chmod(home.root, 0o755)
                os.chmod(home.path(folder), 0o555)
                before = snapshot(home.home)
                status, out, err = home.run(client, user=user)
                self.assertEqual(status, 1, out)
                self.assertIn("nothing was changed", err)
                os.chmod(home.path(folder), 0o755)
                after = snapshot(home.home)
                self.assertEqual(after, before)


if __name__ == "__main__":
    LAUNCHER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
