# SPDX-License-Identifier: GPL-3.0-or-later
"""The signature as the real mail clients send it, once the launcher has set
them up. For each client: a scratch home with an account whose outgoing
server is a loopback SMTP catcher, a data folder whose firma.txt the real
program wrote from a library of long accented quotes (one of them in
Windows-1252), `frasalinda-launcher --mail-client NAME`, and a message
composed and sent by the client itself (in a terminal, or under Xvfb with its
own compose command and keys). The body that arrives must hold the signature,
both separators, the quote on one line, every accent, and no CR. Also: undo
gives back the user's bytes exactly, a second set-up changes nothing, a
running client is refused with nothing written, and an undo weeks later
(the client has sent and quit, the user has changed the signature in the
client's own way) leaves the user's own choice and none of firma.txt.

mutt, neomutt and Claws Mail are installed by scripts/test.sh; Thunderbird,
Evolution and KMail by scripts/mail-clients.sh, and skipped where missing.
"""

import contextlib
import dataclasses
import difflib
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import time

import pytest

from mail import ScratchHome, changes, received_text
from marionette import Marionette
from program import WAIT, DataFolder, Failure, quote_of, wait_until
from samples import STYLE, STYLE_TEXT
from session import Session
from terminal import Terminal, send_from_compose_menu
from xdisplay import XDisplay, Xdotool

pytestmark = [pytest.mark.mail, pytest.mark.ctest("{id}_{name}")]

SEPARATOR_LINE = "-" * 48
# The library: a long quote made on Windows (Windows-1252), which Siguiente
# shows first, and a UTF-8 one. Clients break lines at 72 to 78 characters.
WINDOWS_QUOTE = ("Más vale una onza de práctica que una libra de teoría, repetía el maestro "
                 "Ibáñez a los aprendices de Logroño cada otoño.")
UTF8_QUOTE = "Pingüino que madruga, pez que encuentra — decía la tía Begoña junto al muelle."
LIBRARY = WINDOWS_QUOTE.encode("cp1252") + b"\r\n" + UTF8_QUOTE.encode("utf-8") + b"\r\n"
ACCENTED = ["Lucía Pérez", "Ávila", "práctica", "Ibáñez", "Logroño", "otoño", "©"]
SUBJECT = "Prueba de firma"
RECIPIENT = "luis@example.org"
SENDER = "ana@example.org"


# --- The signature, written by the real program --------------------------------


def written_data_folder():
    """sign.vlr, biblio.vlr and the firma.txt the program wrote after one
    Siguiente, which shows the long Windows-1252 quote."""
    folder = DataFolder()
    try:
        folder.write("sign.vlr", STYLE)
        folder.write("biblio.vlr", LIBRARY)
        with XDisplay() as desktop:
            s = Session(desktop, Xdotool(), folder=folder)
            firma = s.siguiente(s.via.press_focused)
    finally:
        folder.remove()
    assert quote_of(firma).decode("utf-8") == WINDOWS_QUOTE, "the quote firma.txt holds"
    return {"sign.vlr": STYLE, "biblio.vlr": LIBRARY, "firma.txt": firma}


DATA_FOLDER = os.path.join(".local", "share", "frasalinda")


def install_data_folder(home, files):
    for name, data in files.items():
        home.write(os.path.join(DATA_FOLDER, name), data)


# --- The command under test ------------------------------------------------------


def launcher(home):
    """The launcher the set-up step runs: FRASALINDA_LAUNCHER when set, else
    the build installed into a scratch prefix (the test user may not be able
    to reach the build tree, and the installed tree is what users run)."""
    given = os.environ.get("FRASALINDA_LAUNCHER")
    if given:
        return given
    build = os.environ.get("FRASALINDA_BUILD")
    if not build:
        raise Failure("FRASALINDA_BUILD (the build folder) or FRASALINDA_LAUNCHER must be set")
    prefix = os.path.join(home.root, "prefix")
    done = subprocess.run([os.environ.get("FRASALINDA_CMAKE", "cmake"), "--install", build, "--prefix", prefix],
                          capture_output=True, timeout=120)
    assert done.returncode == 0, f"cmake --install failed: {done.stderr.decode(errors='replace')}"
    path = os.path.join(prefix, "bin", "frasalinda-launcher")
    with open(path, encoding="utf-8") as f:
        if "--mail-client" not in f.read():
            pytest.skip("this build's frasalinda-launcher has no --mail-client yet")
    return path


def set_up(home, command, client, *options, **env):
    """The set-up step: `frasalinda-launcher --mail-client NAME [options]`, run
    as the home's user, with env added to its environment. Returns (status, output)."""
    return home.run([command, "--mail-client", client, *options], timeout=60, **env)


# --- The clients ------------------------------------------------------------------


def package_version(package):
    done = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True)
    return done.stdout.decode().strip() if done.returncode == 0 else "?"


class Client:
    name = ""
    package = ""
    programs = ()
    signature_settings = None  # the files that hold its signature settings (a pattern)
    signature_lines = ""  # the lines in them that hold it (a pattern)
    installer = "scripts/test.sh"
    volatile = None  # files the client itself rewrites while it runs (a pattern)
    database = None  # a settings database compared by its values, not its bytes (a pattern)
    send_wait = 60  # seconds at most from the send keys to the message at the catcher

    def settings(self, home):
        """The values of the settings the database holds, as text."""
        return None

    def set_up_values(self, home):
        """The values of the database settings the set-up changes, as text,
        for a check while the client runs and writes the rest itself."""
        return None

    def missing(self):
        return [p for p in self.programs if not shutil.which(p)]

    def windows(self, desktop, title):
        """The ids of the client's visible windows whose title matches."""
        found = desktop.tool("xdotool", "search", "--onlyvisible", "--name", title, check_status=False)
        return found.split()

    def create_account(self, home, port, desktop):
        """The client's settings as its user left them after making an account
        whose outgoing server is 127.0.0.1:port."""
        raise NotImplementedError

    def start(self, home, desktop):
        """Starts the client as its user would, and returns once it is up."""
        raise NotImplementedError

    def compose_and_send(self, home, desktop):
        """Composes a new message to RECIPIENT with the client's own compose
        command or keys, and sends it."""
        raise NotImplementedError

    def quit(self, home):
        """Ends the client after compose_and_send as its user would, its
        settings written as it writes them when it quits."""
        self.stop(home)


class Mutt(Client):
    """mutt in a terminal: its own compose keys; its SMTP client sends."""
    name = package = "mutt"
    programs = ("mutt", "tmux")
    muttrc = ".muttrc"
    signature_settings = r"^\.(neo)?muttrc$"

    def create_account(self, home, port, desktop):
        home.mkdir("Mail", 0o700)
        home.write(os.path.join("Mail", "inbox"), b"", 0o600)
        home.write(self.muttrc, "\n".join([
            'set realname="Ana Prieto"',
            f'set from="{SENDER}"',
            f'set smtp_url="smtp://127.0.0.1:{port}/"',
            "set ssl_starttls=no",
            "set ssl_force_tls=no",
            'set folder="~/Mail"',
            'set spoolfile="~/Mail/inbox"',
            'set record=""',
            'set editor="true"',  # the body stays as the client made it
            "set abort_unmodified=no",
            "set edit_headers=no",
            "set askcc=no",
            "set sleep_time=0",
            "",
        ]), 0o600)

    def terminal(self, home, command):
        # Its tmux server is one of the home's processes, ended with them.
        return Terminal(home.run, home.file("tmp", "tmux.sock"), command)

    def start(self, home, desktop):
        self.terminal(home, self.name).wait_screen(lambda screen: "q:Quit" in screen, f"{self.name}'s index")

    def compose_and_send(self, home, desktop):
        send_from_compose_menu(self.terminal(home, f"{self.name} -s '{SUBJECT}' {RECIPIENT}"), self.name)

    def quit(self, home):
        # Started to compose one message, it quits once the message is sent.
        wait_until(lambda: self.name not in home.process_names(), f"{self.name} to quit")


class NeoMutt(Mutt):
    name = package = "neomutt"
    programs = ("neomutt", "tmux")
    muttrc = ".neomuttrc"


class ClawsMail(Client):
    """Claws Mail under Xvfb: `claws-mail --compose` and Ctrl+Return."""
    name = package = "claws-mail"
    programs = ("claws-mail",)
    signature_settings = r"^\.claws-mail/accountrc$"
    MAIN = r".* - Claws Mail [0-9.]+$"

    def create_account(self, home, port, desktop):
        # A mailbox (folderlist.xml) and an account, as the first-run wizard
        # makes them; Claws then writes the rest of its settings itself.
        home.mkdir("Mail")
        for folder in ("inbox", "sent", "queue", "draft", "trash"):
            home.mkdir(os.path.join("Mail", folder), 0o700)
        home.write(".claws-mail/folderlist.xml", """<?xml version="1.0" encoding="UTF-8"?>
<folderlist>
    <folder type="mh" name="Mailbox" path="Mail" collapsed="0" sort="0">
        <folderitem type="inbox" name="inbox" path="inbox" />
        <folderitem type="outbox" name="sent" path="sent" />
        <folderitem type="queue" name="queue" path="queue" />
        <folderitem type="draft" name="draft" path="draft" />
        <folderitem type="trash" name="trash" path="trash" />
    </folder>
</folderlist>
""")
        home.write(".claws-mail/accountrc", "\n".join([
            "[Account: 1]",
            f"account_name={SENDER}",
            "is_default=1",
            "name=Ana Prieto",
            f"address={SENDER}",
            "protocol=0",
            "receive_server=127.0.0.1",
            "smtp_server=127.0.0.1",
            "set_smtpport=1",
            f"smtp_port={port}",
            "",
        ]))
        # No dictionary is installed: the spell checker would open an error box.
        home.write(".claws-mail/clawsrc", "[Common]\nenable_aspell=0\n")
        self.start(home, desktop)
        self.stop(home)

    def start(self, home, desktop):
        self.process = home.start(["claws-mail"])
        wait_until(lambda: self.windows(desktop, self.MAIN), "Claws Mail's main window")

    def quit(self, home):
        # The compose window closes once the message is stored as sent; a
        # SIGTERM while it is still open leaves Claws asking about it.
        wait_until(lambda: not self.windows(self.desktop, f"{SUBJECT} - Compose message"),
                   "Claws Mail's compose window to close")
        self.stop(home)

    def stop(self, home):
        # Claws writes its settings as it quits. Asked through its socket, as a
        # second `claws-mail --exit` asks: its SIGTERM handler queues the quit
        # with g_timeout_add, which is not safe in a signal handler and now and
        # then leaves it hanging when the signal lands while it is busy.
        status, output = home.run(["claws-mail", "--exit"])
        assert status == 0, f"claws-mail --exit ({output})"
        try:
            self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("Claws Mail did not quit when asked to") from None

    def compose_and_send(self, home, desktop):
        self.desktop = desktop
        self.start(home, desktop)
        status, output = home.run(["claws-mail", "--compose", f"mailto:{RECIPIENT}?subject={SUBJECT}"])
        assert status == 0, f"claws-mail --compose ({output})"
        window = desktop.wait_window(f"{SUBJECT} - Compose message")
        desktop.key(window, "ctrl+Return")


class Thunderbird(Client):
    """Thunderbird under Xvfb: `thunderbird -compose` in plain text, Ctrl+Return
    and the send confirmation, as the keys a user presses."""
    name = package = "thunderbird"
    programs = ("thunderbird",)
    installer = "scripts/mail-clients.sh"
    MAIN = r"Thunderbird$"
    signature_settings = r"^\.thunderbird/[^/]+/prefs\.js$"
    signature_lines = r"mail\.identity\.|wraplength"
    # Thunderbird rewrites these while it runs (prefs.js for some seconds after
    # it starts): the running case looks for our writes in them by content.
    volatile = r"^\.thunderbird/"

    def profile(self, home):
        """The profile installs.ini names: the one this installation uses."""
        with open(home.file(".thunderbird", "installs.ini"), encoding="utf-8") as f:
            found = re.search(r"^Default=(.+)$", f.read(), re.MULTILINE)
        assert found, "installs.ini names a profile"
        return os.path.join(".thunderbird", found.group(1).strip())

    def create_account(self, home, port, desktop):
        # Thunderbird's first run makes its profiles and shows its account
        # wizard; the account is then written into the profile it uses, with
        # the answers to the questions every first run asks.
        self.start(home, desktop)
        self.stop(home)
        prefs = os.path.join(self.profile(home), "prefs.js")
        values = {
            "mail.accountmanager.accounts": "account1,account2",
            "mail.accountmanager.defaultaccount": "account1",
            "mail.accountmanager.localfoldersserver": "server2",
            "mail.account.account1.identities": "id1",
            "mail.account.account1.server": "server1",
            "mail.account.account2.server": "server2",
            "mail.identity.id1.fullName": "Ana Prieto",
            "mail.identity.id1.useremail": SENDER,
            "mail.identity.id1.smtpServer": "smtp1",
            "mail.identity.id1.compose_html": False,
            "mail.identity.id1.valid": True,
            "mail.server.server1.hostname": "127.0.0.1",
            "mail.server.server1.name": SENDER,
            "mail.server.server1.type": "pop3",
            "mail.server.server1.userName": "ana",
            "mail.server.server1.login_at_startup": False,
            "mail.server.server1.check_new_mail": False,
            "mail.server.server2.hostname": "Local Folders",
            "mail.server.server2.name": "Local Folders",
            "mail.server.server2.type": "none",
            "mail.server.server2.userName": "nobody",
            "mail.smtpservers": "smtp1",
            "mail.smtp.defaultserver": "smtp1",
            "mail.smtpserver.smtp1.hostname": "127.0.0.1",
            "mail.smtpserver.smtp1.port": port,
            "mail.smtpserver.smtp1.authMethod": 1,
            "mail.smtpserver.smtp1.try_ssl": 0,
            "mail.shell.checkDefaultClient": False,
            "mailnews.start_page.enabled": False,
        }
        lines = [f"user_pref({json.dumps(name)}, {json.dumps(value)});\n" for name, value in values.items()]
        home.write(prefs, home.read(prefs) + "".join(lines).encode("utf-8"), 0o600)

    def start(self, home, desktop):
        self.process = home.start(["thunderbird"])
        wait_until(lambda: self.windows(desktop, self.MAIN), "Thunderbird's main window", 90)

    def stop(self, home):
        self.process.terminate()
        try:
            self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("Thunderbird did not quit on SIGTERM") from None

    def compose_and_send(self, home, desktop):
        # Started with -compose: a second thunderbird would hand it over to
        # the first one through a D-Bus session, which Xvfb alone lacks.
        self.process = home.start(["thunderbird", "-compose",
                                   f"to='{RECIPIENT}',subject='{SUBJECT}',format='text'"])
        window = int(wait_until(lambda: self.windows(desktop, f"^Write: {SUBJECT}"),
                                "Thunderbird's compose window", 60)[0])
        desktop.key(window, "ctrl+Return")
        # "Are you sure you are ready to send this message?": Send.
        confirm = wait_until(lambda: self.windows(desktop, "^Send Message$"), "the send confirmation")
        desktop.key(int(confirm[0]), "Return")
        self.desktop = desktop

    def quit(self, home):
        # File > Quit (Ctrl+Q) in whichever of its windows is left, once the
        # message is gone: it writes its prefs as it quits.
        def quit_asked():
            if self.process.poll() is not None:
                return True
            if not self.windows(self.desktop, f"^Write: {SUBJECT}"):
                found = self.desktop.tool("xdotool", "search", "--onlyvisible", "--class", "thunderbird",
                                          check_status=False).split()
                if found:
                    self.desktop.key(int(found[0]), "ctrl+q")
            time.sleep(1)
            return False
        wait_until(quit_asked, "Thunderbird to quit from its File menu", 60)

    @contextlib.contextmanager
    def remote(self, home, desktop):
        """Thunderbird started with its remote protocol on (on a port it
        picks and writes into the profile): a Marionette in its chrome, and
        Thunderbird quit as its File menu quits it at the end."""
        profile = self.profile(home)
        prefs = os.path.join(profile, "prefs.js")
        # Without the prefs it sets for test runs, which it would save into the user's.
        home.write(prefs, home.read(prefs) + b'user_pref("marionette.port", 0);\n'
                   b'user_pref("remote.prefs.recommended", false);\n', 0o600)
        active = home.file(profile, "MarionetteActivePort")
        if os.path.exists(active):
            os.remove(active)
        self.process = home.start(["thunderbird", "--marionette", "--remote-allow-system-access"])
        port = wait_until(lambda: os.path.exists(active) and home.read(active).strip(),
                          "Thunderbird's Marionette port", 90)
        # Its account settings are read once its main window is up.
        wait_until(lambda: self.windows(desktop, self.MAIN), "Thunderbird's main window", 90)
        remote = Marionette(int(port))
        try:
            yield remote
        finally:
            remote.quit()
            try:
                self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                raise Failure("Thunderbird did not quit through Marionette") from None


class Evolution(Client):
    """Evolution under Xvfb, on a D-Bus session of its own (its data server
    and GSettings live there): `evolution mailto:...` and Ctrl+Return."""
    name = package = "evolution"
    programs = ("evolution", "dbus-daemon")
    installer = "scripts/mail-clients.sh"
    MAIN = r"^Mail$|- Evolution$"
    signature_settings = r"^\.config/evolution/(sources|signatures)/"
    # Evolution's data server and caches write while it runs.
    # A running Evolution writes its own state into dconf too (the database
    # and dconf's temporary file beside it): there the set-up's own key is
    # compared by its value.
    volatile = r"^\.(cache|local/share/evolution|config/evolution/(mail|\.running)|config/dconf/)|^\.pki/"
    # dconf rewrites its database whole: what must come back are the values.
    database = r"^\.config/dconf/user$"

    def settings(self, home):
        status, output = home.run(["gsettings", "list-recursively"])
        assert status == 0, f"gsettings list-recursively ({output[-500:]})"
        return output

    def set_up_values(self, home):
        status, output = home.run(["gsettings", "get", "org.gnome.evolution.mail", "composer-word-wrap-length"])
        assert status == 0, f"gsettings get composer-word-wrap-length ({output[-500:]})"
        return output

    def create_account(self, home, port, desktop):
        # An account that only sends, as the account assistant writes one:
        # the account, its identity and its SMTP transport, one source each.
        sources = os.path.join(".config", "evolution", "sources")
        home.write(os.path.join(sources, "test-account.source"), "\n".join([
            "[Data Source]", f"DisplayName={SENDER}", "Enabled=true", "Parent=", "",
            "[Mail Account]", "BackendName=none", "IdentityUid=test-identity", "ArchiveFolder=",
            "NeedsInitialSetup=false", ""]))
        home.write(os.path.join(sources, "test-identity.source"), "\n".join([
            "[Data Source]", f"DisplayName={SENDER}", "Enabled=true", "Parent=test-account", "",
            "[Mail Identity]", f"Address={SENDER}", "Aliases=", "Name=Ana Prieto", "Organization=",
            "ReplyTo=", "SignatureUid=none", "",
            "[Mail Submission]", "TransportUid=test-transport", "SentFolder=folder://local/Sent", ""]))
        home.write(os.path.join(sources, "test-transport.source"), "\n".join([
            "[Data Source]", f"DisplayName={SENDER}", "Enabled=true", "Parent=test-account", "",
            "[Mail Transport]", "BackendName=smtp", "",
            "[Authentication]", "Host=127.0.0.1", f"Port={port}", "User=", "Method=",
            "RememberPassword=false", "",
            "[Security]", "Method=none", ""]))
        home.session_bus()
        # Its first run writes the rest of its settings.
        self.start(home, desktop)
        self.stop(home)

    def start(self, home, desktop):
        self.process = home.start(["evolution"])
        wait_until(lambda: self.windows(desktop, self.MAIN), "Evolution's main window", 90)

    def stop(self, home):
        # Its data server outlives the window: --force-shutdown ends them all.
        status, output = home.run(["evolution", "--force-shutdown"], timeout=60)
        assert status == 0, f"evolution --force-shutdown ({output})"
        wait_until(lambda: self.process.poll() is not None, "Evolution to quit")
        wait_until(lambda: not [name for name in home.process_names() if name.startswith("evolution")],
                   "Evolution's data server to quit", 60)

    def compose_and_send(self, home, desktop):
        self.process = home.start(["evolution", f"mailto:{RECIPIENT}?subject={SUBJECT}"])
        window = int(wait_until(lambda: self.windows(desktop, f"^{SUBJECT}"), "Evolution's composer", 90)[0])
        def every_window():
            found = desktop.tool("xdotool", "search", "--onlyvisible", "--class", ".", check_status=False)
            return set(found.split())
        shown = every_window()
        desktop.key(window, "ctrl+Return")
        # "Are you sure you want to send the message?" (a window without a title): Send.
        confirm = wait_until(lambda: every_window() - shown, "Evolution's send confirmation")
        desktop.key(int(confirm.pop()), "Return")


class KMail(Client):
    """KMail under Xvfb, on a D-Bus session of its own (Akonadi, which keeps
    and sends its mail, lives there): `kmail --composer` and Ctrl+Return."""
    name = package = "kmail"
    programs = ("kmail", "akonadictl", "dbus-daemon")
    installer = "scripts/mail-clients.sh"
    # Akonadi's mail dispatcher takes the message over: on a first start under
    # load it has been seen to take longer than a minute.
    send_wait = 150
    signature_settings = r"^\.config/emailidentities$"
    COMPOSER = f"^{SUBJECT}"
    # Akonadi's database, its agents' settings and KMail's own state change
    # while they run.
    volatile = r"^\.(local/share/(akonadi|kmail2|local-mail|contacts|notes|apps)|cache|config/(akonadi|kmail2rc|Unknown Organization|akonadi_|specialmailcollectionsrc|kde.org|emaildefaults|libaccounts-glib|akonadi-firstrunrc))"

    def create_account(self, home, port, desktop):
        # An identity and its SMTP transport, as KMail's settings write them;
        # its first run then makes Akonadi's local folders.
        home.write(".config/emailidentities", "\n".join([
            "[General]", "Default Identity=1000001", "",
            "[Identity #0]", f"Email Address={SENDER}", "Identity=Ana Prieto", "Name=Ana Prieto",
            "Transport=1000002", "uoid=1000001", ""]))
        home.write(".config/mailtransports", "\n".join([
            "[General]", "default-transport=1000002", "",
            "[Transport 1000002]", "auth=false", "encryption=None", "host=127.0.0.1", "id=1000002",
            "name=catcher", f"port={port}", "storepass=false", "type=SMTP", ""]))
        # The account wizard is another package; the account is made above.
        # The question the first Ctrl+Return asks ("This shortcut allows to
        # send mail directly") was answered "Sending Without Confirmation".
        home.write(".config/kmail2rc", "[Composer]\nCheckSendDefaultActionShortcut=true\n\n"
                                       "[General]\nfirst-start=false\n")
        home.session_bus()
        self.start(home, desktop)
        self.stop(home)

    # Bounds only: the waits end as soon as Akonadi is up, which on a first
    # start (its database made anew) takes over a minute.
    FIRST_START = 240

    def akonadi_ready(self, home):
        """Akonadi's server running and the agent that sends the outbox
        started, as akonadictl and the processes tell."""
        status, output = home.run(["akonadictl", "status"], timeout=60)
        # The agent's name as /proc shows it, cut to 15 characters.
        return (status == 0 and "Akonadi Server: running" in output and
                any(name.startswith("akonadi_maildis") for name in home.process_names()))

    def start(self, home, desktop):
        self.process = home.start(["kmail"])
        # The main window's title is empty until a folder is chosen: the
        # local folders it asks Akonadi for show it is up.
        wait_until(lambda: os.path.isdir(home.file(".local", "share", "local-mail")), "KMail's local folders",
                   self.FIRST_START)
        wait_until(lambda: "kmail" in home.process_names(), "KMail")
        wait_until(lambda: self.akonadi_ready(home), "Akonadi and its mail dispatcher", self.FIRST_START)

    def stop(self, home):
        self.process.terminate()
        try:
            self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("KMail did not quit on SIGTERM") from None
        status, output = home.run(["akonadictl", "stop"], timeout=60)
        assert status == 0, f"akonadictl stop ({output})"
        wait_until(lambda: not [name for name in home.process_names()
                                if name.startswith(("akonadi", "kmail", "mysqld"))],
                   "Akonadi to stop", 60)

    def compose_and_send(self, home, desktop):
        self.process = home.start(["kmail", "--composer", "-s", SUBJECT, RECIPIENT])
        window = int(wait_until(lambda: self.windows(desktop, self.COMPOSER), "KMail's composer",
                                self.FIRST_START)[0])
        # What sends the message is Akonadi's dispatcher, not the composer.
        wait_until(lambda: self.akonadi_ready(home), "Akonadi and its mail dispatcher", self.FIRST_START)
        desktop.key(window, "ctrl+Return")


CLIENTS = {client.name: client for client in
           (Mutt(), NeoMutt(), ClawsMail(), Thunderbird(), Evolution(), KMail())}


# --- The received message ---------------------------------------------------------


def body_findings(text, firma_bytes):
    """Each property the body must have: (what, holds)."""
    lines = text.split("\n")
    firma = firma_bytes.decode("utf-8").replace("\r\n", "\n")
    quote = quote_of(firma_bytes).decode("utf-8")
    signature = [line for line in STYLE_TEXT.split("\r\n") if line]
    return [
        ("no CR in the body", "\r" not in text),
        ("the signature lines", all(line in lines for line in signature)),
        ("both separators (48 hyphens) as lines", lines.count(SEPARATOR_LINE) == 2),
        (f"the quote ({len(quote)} characters) on one line", quote in lines),
        ("the accents intact", all(word in text for word in ACCENTED)),
        ("the whole of firma.txt, in order", firma in text),
    ]


def record(row):
    """Adds one row of the table docs/mail-clients.md shows, when asked to."""
    report = os.environ.get("FRASALINDA_MAIL_REPORT")
    if report:
        with open(report, "a", encoding="utf-8") as f:
            f.write(json.dumps(row, ensure_ascii=False) + "\n")


# --- The scenarios ------------------------------------------------------------------


class Scene:
    """A client's scratch home on its own X server, with the catcher running
    and the data folder in place; every process started in the home is ended
    with the scene. Made by the scene fixture."""

    def __init__(self, client, desktop, catcher, home):
        self.client, self.desktop, self.catcher, self.home = client, desktop, catcher, home
        self.command = launcher(self.home)
        self.files = written_data_folder()
        install_data_folder(self.home, self.files)
        self.client.create_account(self.home, self.catcher.port, self.desktop)

    def set_up(self, *options, expect=0, **env):
        status, output = set_up(self.home, self.command, self.client.name, *options, **env)
        assert status == expect, (f"status of --mail-client {self.client.name} {' '.join(options)}"
                                  f" (output: {output.strip()!r})")
        return output


@pytest.fixture
def scene(stack, x_display, smtp_catcher, mail_user):
    """scene(client): the client's Scene, or a skip when it is not installed."""
    def open_scene(name):
        client = CLIENTS[name]
        missing = client.missing()
        if missing:
            pytest.skip(f"{', '.join(missing)} not installed ({client.installer} installs it)")
        desktop = x_display()
        home = ScratchHome(mail_user, desktop.display)
        stack.callback(home.remove)
        stack.callback(home.end_processes)
        return Scene(client, desktop, smtp_catcher, home)
    return open_scene


@pytest.mark.parametrize("client", list(CLIENTS))
def test_send(client, scene):
    """Set up, set up again (nothing changes), then a real message."""
    client = CLIENTS[client]
    row = {"client": client.name, "version": package_version(client.package), "set_up": False,
           "sent": False, "one_line": None, "accents": None}
    s = scene(client.name)
    try:
        s.set_up()
        row["set_up"] = True
        first = s.home.snapshot()
        s.set_up()
        assert changes(first, s.home.snapshot()) == [], "what a second set-up changed"
        client.compose_and_send(s.home, s.desktop)
        _, recipients, raw = s.catcher.wait_message(f"the message {client.name} sends", client.send_wait)
        row["sent"] = True
        assert recipients == [f"<{RECIPIENT}>"], "the message's recipients"
        text = received_text(raw)
        findings = body_findings(text, s.files["firma.txt"])
        row["one_line"] = findings[3][1]
        row["accents"] = findings[4][1] and findings[0][1]
        failed = [what for what, ok in findings if not ok]
        assert not failed, f"the body {client.name} sent lacks {', '.join(failed)}:\n{text}"
    finally:
        record(row)


@pytest.mark.parametrize("client", list(CLIENTS))
def test_undo(client, scene):
    """--undo gives back the bytes the user had, and nothing of ours is left
    but our own backups."""
    client = CLIENTS[client]
    s = scene(client.name)
    before = s.home.snapshot()
    values = client.settings(s.home)
    s.set_up()
    assert changes(before, s.home.snapshot()), "the set-up changed the client's settings"
    s.set_up("--undo")
    after = s.home.snapshot()
    for path, content in before.items():
        if not (client.database and re.match(client.database, path)):
            assert after.get(path) == content, f"{path} after --undo is not what the user had"
    assert client.settings(s.home) == values, "the settings' values after --undo"
    left = [path for path in after if path not in before and "frasalinda" not in path.lower()]
    assert left == [], "files --undo left behind"


@pytest.mark.parametrize("client", list(CLIENTS))
def test_running(client, scene):
    """A running client rewrites its settings when it quits: the set-up is
    refused (status 1, a message), and nothing is written."""
    client = CLIENTS[client]
    s = scene(client.name)
    client.start(s.home, s.desktop)
    before = s.home.snapshot()
    values = client.set_up_values(s.home)
    output = s.set_up(expect=1)
    assert output.strip(), "a message saying why the set-up was refused"
    after = s.home.snapshot()
    assert client.set_up_values(s.home) == values, "the values the set-up changes"
    changed = [line for line in changes(before, after)
               if not (client.volatile and re.match(client.volatile, line.split(" ", 1)[1]))]
    assert changed == [], "what the refused set-up changed"
    # In what the client rewrites itself, nothing may name firma.txt anew.
    naming = [path for path, (content, _) in after.items()
              if isinstance(content, bytes) and not path.startswith(DATA_FOLDER)
              and b"firma.txt" in content and b"firma.txt" not in before.get(path, (b"", 0))[0]]
    assert naming == [], "files the refused set-up pointed at firma.txt"


# Data folders whose paths each client's settings format must quote: the
# client, not our own reader, has to find firma.txt through them.
HOSTILE_FOLDERS = {
    "quotes": "mis firmas/Ana's \"cita\" `x`",
    "specials": "d$(touch PWNED);100% \\b ~y",
}


@pytest.mark.parametrize("folder", list(HOSTILE_FOLDERS))
@pytest.mark.parametrize("client", ["mutt", "neomutt", "claws-mail", "thunderbird"])
def test_hostile_folder_send(client, folder, scene):
    """The data folder under a path full of quotes and specials: the real
    client sends firma.txt from it, and nothing in the path runs."""
    client = CLIENTS[client]
    s = scene(client.name)
    root = os.path.join(".local", HOSTILE_FOLDERS[folder])
    for name, data in s.files.items():
        s.home.write(os.path.join(root, "frasalinda", name), data)
    output = s.set_up(XDG_DATA_HOME=s.home.file(root))
    assert "frasalinda" in output, f"what the set-up said: {output!r}"
    client.compose_and_send(s.home, s.desktop)
    _, _, raw = s.catcher.wait_message(f"the message {client.name} sends", client.send_wait)
    text = received_text(raw)
    failed = [what for what, ok in body_findings(text, s.files["firma.txt"]) if not ok]
    assert not failed, f"the body {client.name} sent lacks {', '.join(failed)}:\n{text}"
    assert not os.path.exists(s.home.file("PWNED")), "a command in the path ran"


# --- Undo weeks later: after the client was used and reconfigured ------------------

# The user's own signature: a file of theirs, or the same text typed in the
# client's own signature editor.
OWN_FILE = ".firma-ana.txt"
OWN_LINES = ["Ana Prieto Sanz", "Traductora jurada — Segovia"]


def own_file(home):
    return home.write(OWN_FILE, "\n".join(OWN_LINES) + "\n")


# Thunderbird: what its Account Settings page does on OK, through its own
# identity object in the running client (it writes sig_file and sig_file-rel
# itself).
THUNDERBIRD_CHOOSE_FILE = """
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");
const identity = MailServices.accounts.getIdentity(arguments[0]);
identity.attachSignature = arguments[1] !== null;
if (arguments[1] === null) {
  return null;
}
identity.signature = null;
const file = Cc["@mozilla.org/file/local;1"].createInstance(Ci.nsIFile);
file.initWithPath(arguments[1]);
identity.signature = file;
return identity.signature.path;
"""


def thunderbird_choose_own_file(s):
    """Account Settings > "Attach the signature from a file": the user's own."""
    path = own_file(s.home)
    with s.client.remote(s.home, s.desktop) as thunderbird:
        assert thunderbird.script(THUNDERBIRD_CHOOSE_FILE, "id1", path) == path, "the identity's signature file"


def thunderbird_untick(s):
    """Account Settings > "Attach the signature from a file" unticked."""
    with s.client.remote(s.home, s.desktop) as thunderbird:
        thunderbird.script(THUNDERBIRD_CHOOSE_FILE, "id1", None)


# KMail: what its identity dialog writes on OK (KIdentityManagement's
# Signature::writeConfig), through KConfig as the dialog does: a path entry
# is written with $HOME and the [$e] marker.
def kmail_write(s, entries):
    for key, value, *kind in entries:
        status, output = s.home.run(["kwriteconfig5", "--file", "emailidentities", "--group", "Identity #0",
                                     "--key", key, *(["--type", kind[0]] if kind else []), value])
        assert status == 0, f"kwriteconfig5 {key} ({output})"


def kmail_own_file(s):
    """Signature: "Input field below" switched to "File", the user's own chosen."""
    path = own_file(s.home)
    kmail_write(s, [("Signature Type", "file"), ("Signature File", path, "path"), ("Inline Signature", ""),
                    ("Image Location", ""), ("Signature Enabled", "true")])


def kmail_inline(s):
    """Signature: "Input field below", the user's own text typed in."""
    kmail_write(s, [("Signature Type", "inline"), ("Inlined Html", "false"),
                    ("Inline Signature", "\n".join(OWN_LINES)), ("Image Location", ""),
                    ("Signature Enabled", "true")])


def kmail_off(s):
    """Signature: "Enable signature" unticked, the set-up's file left in the field."""
    kmail_write(s, [("Signature Type", "file"),
                    ("Signature File", s.home.file(DATA_FOLDER, "firma.txt"), "path"),
                    ("Inline Signature", ""), ("Image Location", ""), ("Signature Enabled", "false")])


def kmail_dialog_ok(s):
    """The identity dialog opened and closed with OK, nothing changed: the
    set-up's file written back as the dialog spells a path."""
    kmail_write(s, [("Signature Type", "file"),
                    ("Signature File", s.home.file(DATA_FOLDER, "firma.txt"), "path"),
                    ("Inline Signature", ""), ("Image Location", ""), ("Signature Enabled", "true")])


# Claws Mail: what its account settings' Compose page saves into accountrc
# (the values only: Claws writes the file whole when it quits, started and
# quit again here so that the file is as Claws itself keeps it).
def claws_compose_page(own, auto):
    def save(s):
        values = {"auto_signature": "1" if auto else "0"}
        if own:
            values.update(signature_type="0", signature_path=own_file(s.home))
        accountrc = os.path.join(".claws-mail", "accountrc")
        lines = s.home.read(accountrc).decode("utf-8").split("\n")
        assert all(any(line.startswith(key + "=") for line in lines) for key in values), \
            f"the signature keys Claws wrote:\n{chr(10).join(lines)}"
        lines = [f"{line.partition('=')[0]}={values[line.partition('=')[0]]}"
                 if line.partition("=")[0] in values else line for line in lines]
        s.home.write(accountrc, "\n".join(lines), 0o600)
        s.client.start(s.home, s.desktop)
        s.client.stop(s.home)
    save.__doc__ = (f"Compose > Signature: \"Insert automatically\" {'ticked' if auto else 'off'}"
                    + (", from a file, the user's own" if own else ""))
    return save


# Evolution: its signature editor and the identity's editor, through the
# ESource API they use (the source registry writes the files).
EVOLUTION_SOURCES = """
import sys
import gi
gi.require_version("EDataServer", "1.2")
from gi.repository import EDataServer
registry = EDataServer.SourceRegistry.new_sync(None)
what = sys.argv[1]
if what == "rename":
    signature = registry.ref_source(sys.argv[2])
    signature.set_display_name(sys.argv[3])
    signature.write_sync(None)
elif what == "own":
    signature = EDataServer.Source.new(None, None)
    signature.set_display_name(sys.argv[3])
    signature.get_extension(EDataServer.SOURCE_EXTENSION_MAIL_SIGNATURE).set_mime_type("text/plain")
    registry.commit_source_sync(signature, None)
    signature = registry.ref_source(signature.get_uid())
    text = sys.argv[4].encode("utf-8")
    signature.mail_signature_replace_sync(sys.argv[4], len(text), None)
    identity = registry.ref_source(sys.argv[2])
    identity.get_extension(EDataServer.SOURCE_EXTENSION_MAIL_IDENTITY).set_signature_uid(signature.get_uid())
    identity.write_sync(None)
    print(signature.get_uid())
"""


def evolution_sources(s, written, *args):
    """Runs the change, waits until the registry has written it (written(the
    change's output) true), and ends the registry."""
    status, output = s.home.run(["/usr/bin/python3", "-c", EVOLUTION_SOURCES, *args], timeout=90)
    assert status == 0, f"Evolution's sources {args} ({output[-2000:]})"
    wait_until(lambda: written(output.strip()), f"Evolution's source registry to write {args}")
    # It was started by the bus: it is ended, as Evolution's --force-shutdown ends it.
    for pid in s.home.processes():
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
                if f.read().startswith("evolution"):
                    os.kill(pid, signal.SIGTERM)
        except (OSError, ProcessLookupError):
            pass
    wait_until(lambda: not [name for name in s.home.process_names() if name.startswith("evolution")],
               "Evolution's data server to quit", 60)


def evolution_rename(s):
    """Preferences > Composer > Signatures > Edit: the set-up's one (the
    identity's since the set-up) renamed."""
    identity = s.home.read(os.path.join(".config", "evolution", "sources", "test-identity.source"))
    uid = re.search(rb"^SignatureUid=(.+)$", identity, re.MULTILINE).group(1).decode()
    source = os.path.join(".config", "evolution", "sources", uid + ".source")
    evolution_sources(s, lambda _: b"\nDisplayName=Mi firma de siempre\n" in s.home.read(source),
                      "rename", uid, "Mi firma de siempre")


def evolution_own(s):
    """A signature of the user's own written in Evolution's editor, and
    chosen for the identity in its account editor."""
    identity = os.path.join(".config", "evolution", "sources", "test-identity.source")
    evolution_sources(s, lambda uid: f"\nSignatureUid={uid}\n".encode() in s.home.read(identity),
                      "own", "test-identity", "Ana", "\n".join(OWN_LINES) + "\n")


def evolution_no_lost_signature(s):
    """Every signature Evolution lists has the file it is read from."""
    sources = s.home.file(".config", "evolution", "sources")
    lost = [name for name in os.listdir(sources)
            if b"[Mail Signature]" in s.home.read(os.path.join(sources, name))
            and not os.path.exists(s.home.file(".config", "evolution", "signatures", name[:-len(".source")]))]
    assert lost == [], "signatures Evolution lists whose file is gone"


# mutt and neomutt: the user edits their muttrc.
def muttrc_edit(s, edit):
    path = s.client.muttrc
    s.home.write(path, edit(s.home.read(path).decode("utf-8")), 0o600)


def muttrc_into_dotfiles(s):
    """The muttrc moved into a folder of dotfiles, a symbolic link left in its place."""
    kept = os.path.join("dotfiles", s.client.muttrc.lstrip("."))
    s.home.write(kept, s.home.read(s.client.muttrc), 0o600)
    os.remove(s.home.file(s.client.muttrc))
    os.symlink(kept, s.home.file(s.client.muttrc))
    os.lchown(s.home.file(s.client.muttrc), s.home.uid, s.home.gid)


def muttrc_still_linked(s):
    """The muttrc is still the user's link into their dotfiles."""
    assert os.path.islink(s.home.file(s.client.muttrc)), f"~/{s.client.muttrc} after --undo is no longer a link"


OWN_SIGNATURE_LINE = f'set signature="~/{OWN_FILE}"'
OWN_SIGNATURE_HOOK = f"send-hook . 'set signature=~/{OWN_FILE}'"


def muttrc_add(line):
    def add(s):
        own_file(s.home)
        muttrc_edit(s, lambda text: text + line + "\n")
    add.__doc__ = f"the user's own line after the set-up's: {line}"
    return add


def muttrc_remove(line):
    def remove(s):
        muttrc_edit(s, lambda text: text.replace(line + "\n", ""))
    remove.__doc__ = f"the user's own line taken out again: {line}"
    return remove


@dataclasses.dataclass
class AfterUse:
    """One case: what the user had before the set-up (before), what they
    changed in the client's own way after it had sent a message and quit
    (change), what after --undo (later), and whether the last message then
    carries the user's own signature (own) or none."""
    client: str
    own: bool
    before: object = None
    change: object = None
    later: object = None
    check: object = None  # what must hold of the settings after --undo
    again: bool = False  # a second set-up before --undo, which must change nothing
    named: str = ""  # what --undo's output names of the user's own choice it left

    def missing(self):
        """What the user's change is made with, where it is not installed."""
        needs = {"kmail": ["kwriteconfig5"],
                 "evolution": ["/usr/lib/*/girepository-1.0/EDataServer-1.2.typelib"]}.get(self.client, [])
        return [need for need in needs if not (glob.glob(need) if os.sep in need else shutil.which(need))]


AFTER_USE = {
    # Thunderbird writes sig_file-rel, relative to its profile, at the first compose.
    "thunderbird_own_file_before": AfterUse("thunderbird", True, before=thunderbird_choose_own_file),
    # The "attach" tick stays on when the user picks a file of their own.
    "thunderbird_own_file_after": AfterUse("thunderbird", True, change=thunderbird_choose_own_file,
                                           named=f"~/{OWN_FILE}"),
    # The dialog leaves Signature File as it was and sets the type to inline.
    "kmail_inline_after": AfterUse("kmail", True, change=kmail_inline),
    # The dialog writes the set-up's path back as Signature File[$e]=$HOME/...
    "kmail_own_file_before": AfterUse("kmail", True, before=kmail_own_file, change=kmail_dialog_ok),
    "kmail_own_file_after": AfterUse("kmail", True, change=kmail_own_file, named=f"~/{OWN_FILE}"),
    # The user had the automatic signature off; after the set-up turned it on
    # they chose a file of their own for it.
    "claws-mail_own_file_after": AfterUse("claws-mail", True, before=claws_compose_page(own=False, auto=False),
                                          change=claws_compose_page(own=True, auto=True), named=f"~/{OWN_FILE}"),
    "claws-mail_own_file_before": AfterUse("claws-mail", True, before=claws_compose_page(own=True, auto=True)),
    # A renamed signature is the user's: never left listed without its file.
    "evolution_renamed": AfterUse("evolution", False, change=evolution_rename, check=evolution_no_lost_signature),
    "evolution_own_after": AfterUse("evolution", True, change=evolution_own),
    "evolution_renamed_own_before": AfterUse("evolution", True, before=evolution_own, change=evolution_rename,
                                             check=evolution_no_lost_signature),
    # The user turned the signature off in the client after the set-up.
    "thunderbird_off_after": AfterUse("thunderbird", False, before=thunderbird_choose_own_file,
                                      change=thunderbird_untick),
    "kmail_off_after": AfterUse("kmail", False, before=kmail_own_file, change=kmail_off),
    # Once the client has spelt the set-up's values its own way, running it
    # again changes nothing, and --undo still gives the user's own back.
    "thunderbird_set_up_again": AfterUse("thunderbird", True, before=thunderbird_choose_own_file, again=True),
    "kmail_set_up_again": AfterUse("kmail", True, before=kmail_own_file, change=kmail_dialog_ok, again=True),
    # The user's own line after the set-up's, then taken out after --undo.
    "mutt_own_line_after": AfterUse("mutt", False, change=muttrc_add(OWN_SIGNATURE_LINE),
                                    later=muttrc_remove(OWN_SIGNATURE_LINE)),
    "neomutt_own_line_after": AfterUse("neomutt", False, change=muttrc_add(OWN_SIGNATURE_LINE),
                                       later=muttrc_remove(OWN_SIGNATURE_LINE)),
    "mutt_own_hook_after": AfterUse("mutt", False, change=muttrc_add(OWN_SIGNATURE_HOOK),
                                    later=muttrc_remove(OWN_SIGNATURE_HOOK)),
    "neomutt_own_line_kept": AfterUse("neomutt", True, change=muttrc_add(OWN_SIGNATURE_LINE)),
    # A dotfile manager adopted after the set-up: the link stays a link.
    "mutt_dotfiles_link_after": AfterUse("mutt", False, change=muttrc_into_dotfiles, check=muttrc_still_linked),
}


def settings_changes(client, before, after):
    """What changed in the client's signature settings: the lines of each
    file that differ (those that hold a signature), to show what the client
    and the user wrote; "" when nothing did."""
    shown = []
    for path in sorted(set(before) | set(after)):
        if not re.match(client.signature_settings, path) or before.get(path) == after.get(path):
            continue
        old, new = (before.get(path, (b"", 0))[0], after.get(path, (b"", 0))[0])
        old, new = (text.decode("utf-8", "replace").splitlines() if isinstance(text, bytes) else [f"-> {text}"]
                    for text in (old, new))
        lines = [line for line in difflib.unified_diff(old, new, n=0, lineterm="")
                 if line[:1] in "+-" and line[:3] not in ("---", "+++") and re.search(client.signature_lines, line)]
        if lines:
            shown += [path] + lines
    return "\n".join(shown)


def show(what, changes):
    print(f"{what}:\n{changes or '(nothing)'}")


def signature_findings(text, own):
    """What the last message must be: the user's own signature or none,
    and nothing of firma.txt."""
    lines = text.split("\n")
    firma = [line for line in STYLE_TEXT.split("\r\n") if line] + [WINDOWS_QUOTE, SEPARATOR_LINE]
    return [
        ("nothing of firma.txt", not any(line in lines for line in firma) and WINDOWS_QUOTE not in text),
        ("the user's own signature" if own else "no signature of the user's",
         all(line in lines for line in OWN_LINES) if own else not any(line in text for line in OWN_LINES)),
    ]


@pytest.mark.parametrize("case", list(AFTER_USE))
def test_undo_after_use(case, scene):
    """Set up; the client sends a message with firma.txt and quits; the user
    changes the signature in the client's own way; --undo; the client sends
    again: what arrives is what the user chose, never firma.txt."""
    use = AFTER_USE[case]
    client = CLIENTS[use.client]
    if use.missing():
        pytest.skip(f"{', '.join(use.missing())} not installed (scripts/mail-clients.sh installs it)")
    s = scene(client.name)
    if use.before:
        made = s.home.snapshot()
        use.before(s)
        show(f"What the user's choice before the set-up wrote ({use.before.__doc__.strip()})",
             settings_changes(client, made, s.home.snapshot()))
    made = s.home.snapshot()
    s.set_up()
    set_up = s.home.snapshot()
    show("What the set-up wrote", settings_changes(client, made, set_up))
    client.compose_and_send(s.home, s.desktop)
    _, _, raw = s.catcher.wait_message(f"the message {client.name} sends after the set-up", client.send_wait)
    assert s.files["firma.txt"].decode("utf-8").replace("\r\n", "\n") in received_text(raw), \
        f"firma.txt in the message {client.name} sends after the set-up"
    client.quit(s.home)
    used = s.home.snapshot()
    show(f"What {client.name} wrote after the set-up, by composing and quitting",
         settings_changes(client, set_up, used))
    if use.change:
        use.change(s)
        show(f"What the user's change wrote ({use.change.__doc__.strip()})",
             settings_changes(client, used, s.home.snapshot()))
    changed = s.home.snapshot()
    again = ""
    if use.again:
        # Whatever spelling the client gave the set-up's values, it is still set up.
        s.set_up()
        again = settings_changes(client, changed, s.home.snapshot())
        show("What a second set-up then wrote", again)
        changed = s.home.snapshot()
    output = s.set_up("--undo")
    show(f"--undo said: {output.strip()}\nand wrote", settings_changes(client, changed, s.home.snapshot()))
    if use.check:
        use.check(s)
    if use.later:
        use.later(s)
    client.compose_and_send(s.home, s.desktop)
    _, _, raw = s.catcher.wait_message(f"the message {client.name} sends after --undo", client.send_wait, 2)
    text = received_text(raw)
    failed = [what for what, ok in signature_findings(text, use.own) if not ok]
    assert not failed, (f"the message {client.name} sent after --undo lacks {', '.join(failed)}:\n{text}"
                        f"\n--undo said: {output.strip()}")
    assert again == "", f"a second set-up, after {client.name} had rewritten its settings, changed them:\n{again}"
    # What it left of the user's is said, and the home is written as ~.
    assert use.named in output and s.home.path not in output, f"what --undo said: {output.strip()}"
