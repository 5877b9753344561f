# SPDX-License-Identifier: GPL-3.0-or-later
"""A real mail client reads the signature while the real program runs: mutt,
set up exactly as the user reference says, composes a message in a terminal (tmux);
a stand-in for sendmail keeps what mutt sends. The message must hold the
signature, the quote and the credit line with their accents, in its own
charset, and no CR."""

import email
import email.policy
import os
import re
import shutil
import subprocess
import tempfile

import pytest

from program import CREDIT_TEXT, quote_of, wait_until
from samples import STYLE_TEXT
from terminal import send_from_compose_menu

pytestmark = pytest.mark.mail

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                         "frasalinda.1.md")


def reference_signature_setting():
    """The mutt line of the user reference, as a user would copy it."""
    with open(REFERENCE, encoding="utf-8") as f:
        found = re.findall(r"^\s*(set signature=.*\|\")\s*$", f.read(), re.MULTILINE)
    assert found, "the user reference shows a mutt signature setting"
    return found[0]


@pytest.fixture
def home(stack):
    home = tempfile.mkdtemp(prefix="frasalinda-mutt-")
    stack.callback(shutil.rmtree, home, ignore_errors=True)
    return home


def test_mutt(x_session, terminal, home):
    """mutt sends the signature firma.txt holds, as firma.txt holds it."""
    if not shutil.which("mutt") or not shutil.which("tmux"):
        pytest.fail("mutt and tmux are needed (scripts/test.sh installs them)")
    s = x_session()  # the sample files, made on Windows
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
            reference_signature_setting(),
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
           "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TMPDIR": home}

    def run(args):
        done = subprocess.run(args, env=env, capture_output=True, timeout=30)
        return done.returncode, (done.stdout + done.stderr).decode("utf-8", errors="replace")
    send_from_compose_menu(terminal(run, os.path.join(home, "tmux.sock"),
                                    f"mutt -n -F {muttrc} -s Prueba luis@example.org"))
    wait_until(lambda: os.path.exists(captured) and os.path.getsize(captured) > 0,
               "the message at the sendmail stand-in")
    # What the program wrote is what went out: it has not been rewritten since.
    assert s.folder.read("firma.txt").decode("utf-8") == firma_text, "firma.txt while mutt composed"

    with open(captured, "rb") as f:
        raw = f.read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    assert message.get_content_type() == "text/plain", "the message's type"
    body = message.get_content()  # decoded from the message's own charset
    assert "\r" not in body, f"no CR in the body: {body!r}"
    quote = quote_of(firma_text.encode("utf-8")).decode("utf-8")
    for part, what in ((STYLE_TEXT.replace("\r\n", "\n"), "the signature"),
                       (quote + "\n", "the quote"), (CREDIT_TEXT, "the credit line"),
                       (firma_text.replace("\r\n", "\n"), "the whole of firma.txt")):
        assert part in body, f"{what} in the message body: {body!r}"
