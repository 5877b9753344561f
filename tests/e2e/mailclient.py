#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A real mail client reads the signature while the real program runs: mutt,
set up exactly as the README says, composes a message in a terminal (tmux);
a stand-in for sendmail keeps what mutt sends. The message must hold the
signature, the quote and the credit line with their accents, in its own
charset, and no CR."""

import email
import email.policy
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import CREDIT_TEXT, Failure, check, check_equal, quote_of, run, wait_until
from legacy_scenarios import STYLE_TEXT, Session

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_signature_setting():
    """The mutt line of the README, as a user would copy it."""
    with open(README, encoding="utf-8") as f:
        found = re.findall(r"^\s*(set signature=.*\|\")\s*$", f.read(), re.MULTILINE)
    check(found, "the README shows a mutt signature setting")
    return found[0]


class Terminal:
    """A tmux server of its own, running one command in a 120 x 40 window."""

    def __init__(self, home, command, env):
        self.socket = os.path.join(home, "tmux.sock")
        self.env = env
        subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "new-session", "-d",
                        "-x", "120", "-y", "40", command], env=env, check=True, timeout=30)

    def screen(self):
        done = subprocess.run(["tmux", "-S", self.socket, "capture-pane", "-p"], env=self.env,
                              capture_output=True, timeout=30)
        return done.stdout.decode("utf-8", errors="replace")

    def keys(self, *keys):
        subprocess.run(["tmux", "-S", self.socket, "send-keys", *keys], env=self.env, check=True,
                       timeout=30)

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       capture_output=True, timeout=30)


def mutt():
    if not shutil.which("mutt") or not shutil.which("tmux"):
        raise Failure("mutt and tmux are needed (scripts/test.sh installs them)")
    home = tempfile.mkdtemp(prefix="frasalinda-mutt-")
    terminal = None
    try:
        with Session() as s:  # the sample files, made on Windows
            share = os.path.join(home, ".local", "share")
            os.makedirs(share)
            os.symlink(s.folder.path, os.path.join(share, "frasalinda"))
            firma_text = s.folder.read("firma.txt").decode("utf-8")

            captured = os.path.join(home, "sent.eml")
            sendmail = os.path.join(home, "sendmail")
            with open(sendmail, "w") as f:
                f.write(f"#!/bin/sh\ncat > '{captured}'\n")
            os.chmod(sendmail, 0o755)
            spool = os.path.join(home, "inbox")
            open(spool, "w").close()
            muttrc = os.path.join(home, "muttrc")
            with open(muttrc, "w") as f:
                f.write("\n".join([
                    readme_signature_setting(),
                    f'set sendmail="{sendmail}"',
                    f'set spoolfile="{spool}"',
                    'set from="ana@example.org"',
                    'set charset="utf-8"',
                    'set editor="true"',       # the body stays as mutt made it
                    'set abort_unmodified=no',
                    'set record=""',
                    'set edit_headers=no',
                    'set autoedit=no',
                    'set askcc=no',
                    'set askbcc=no',
                    'set sleep_time=0',
                    f'set folder="{home}"',
                    "",
                ]))
            env = {"HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                   "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                   "TMPDIR": home}
            terminal = Terminal(home, f"mutt -n -F {muttrc} -s Prueba luis@example.org", env)
            def compose_menu():
                screen = terminal.screen()
                if "y:Send" in screen:
                    return True
                lines = [line for line in screen.splitlines() if line.strip()]
                if lines and lines[-1].startswith(("To: ", "Subject: ")):
                    terminal.keys("Enter")  # the address and subject given, as they are
                return False
            wait_until(compose_menu, "mutt's compose menu")
            terminal.keys("y")
            wait_until(lambda: os.path.exists(captured) and os.path.getsize(captured) > 0,
                       "the message at the sendmail stand-in")
            # What the program wrote is what went out: it has not been rewritten since.
            check_equal(s.folder.read("firma.txt").decode("utf-8"), firma_text,
                        "firma.txt while mutt composed")

        with open(captured, "rb") as f:
            raw = f.read()
        message = email.message_from_bytes(raw, policy=email.policy.default)
        check_equal(message.get_content_type(), "text/plain", "the message's type")
        body = message.get_content()  # decoded from the message's own charset
        check("\r" not in body, f"no CR in the body: {body!r}")
        quote = quote_of(firma_text.encode("utf-8")).decode("utf-8")
        for part, what in ((STYLE_TEXT.replace("\r\n", "\n"), "the signature"),
                           (quote + "\n", "the quote"), (CREDIT_TEXT, "the credit line"),
                           (firma_text.replace("\r\n", "\n"), "the whole of firma.txt")):
            check(part in body, f"{what} in the message body: {body!r}")
    finally:
        if terminal:
            terminal.close()
        shutil.rmtree(home, ignore_errors=True)


SCENARIOS = {"mutt": mutt}

if __name__ == "__main__":
    sys.exit(run(SCENARIOS))
