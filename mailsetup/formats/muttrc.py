# SPDX-License-Identifier: GPL-3.0-or-later
"""muttrc: the set-up's line, and values quoted for mutt and the shell."""

import re

from .text import body, ensure_newline, eol_of, split_lines

def muttrc_quote(text):
    """text as one muttrc token that mutt and neomutt read back as exactly
    text: in double quotes, with \\ " ` and $ escaped (mutt expands the last
    two inside double quotes); CR, LF and tab written as \\r, \\n and \\t."""
    escaped = re.sub(r'([\\"`$])', r"\\\1", text)
    return '"' + escaped.replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t") + '"'


def shell_word(path, home):
    """A path as one word for sh: ~/ before the rest when it lies in the home
    folder and ~ means that folder, the rest in single quotes when it needs
    them."""
    rest = None
    if home and home != "/" and path.startswith(home.rstrip("/") + "/"):
        rest = path[len(home.rstrip("/")) + 1:]
    word = rest if rest is not None else path
    if not re.fullmatch(r"[A-Za-z0-9_@%+=:,./-]+", word):
        word = "'" + word.replace("'", "'\"'\"'") + "'"
    return "~/" + word if rest is not None else word


MUTTRC_SIGNATURE = re.compile(rb"^\s*(set|unset|reset|toggle)\s+(no|inv)?signature\b")
MUTTRC_HOOK = re.compile(rb"^\s*(send2?|folder|account|reply|message)-hook\b")


class MuttrcLine:
    """A muttrc is read line by line, the last setting winning: the set-up's
    key is a line of its own at the end. get() gives the line when the file
    holds it; put() adds it at the end, after a blank line when the last line
    goes on (a trailing backslash), or takes its last copy away."""

    name = "muttrc"

    @staticmethod
    def continued(line):
        stripped = body(line)
        return (len(stripped) - len(stripped.rstrip(b"\\"))) % 2 == 1

    def get(self, data, key):
        """The line, while it is the setting that wins (the last one)."""
        wanted = key.encode("utf-8", "surrogateescape")
        return wanted if self.last_signature_line(data) == wanted else None

    def put(self, data, key, value):
        wanted = key.encode("utf-8", "surrogateescape")
        lines = split_lines(data)
        if value is None:
            for i in range(len(lines) - 1, -1, -1):
                if body(lines[i]) == wanted and not (i and self.continued(lines[i - 1])):
                    del lines[i]
                    # The blank line put after a continued line goes with it.
                    if (i >= 2 and not lines[i - 1].strip() and self.continued(lines[i - 2])):
                        del lines[i - 1]
                    break
            return b"".join(lines)
        if self.get(data, key) == value:
            return data
        eol = eol_of(lines)
        ensure_newline(lines, eol)
        if lines and self.continued(lines[-1]):
            lines.append(eol)
        lines.append(value + eol)
        return b"".join(lines)

    @staticmethod
    def last_signature_line(data):
        """The last line that sets signature, or None."""
        found = None
        lines = split_lines(data)
        for i, line in enumerate(lines):
            if MUTTRC_SIGNATURE.match(line) and not (i and MuttrcLine.continued(lines[i - 1])):
                found = body(line)
        return found
