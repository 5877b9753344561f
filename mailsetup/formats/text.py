# SPDX-License-Identifier: GPL-3.0-or-later
"""What a settings file can hold, and its lines: values checked and shown,
lines split with their endings."""

from ..errors import Refused

# --- Values a format can hold ------------------------------------------------


def control_characters(text):
    return [c for c in text if ord(c) < 0x20 or ord(c) == 0x7F or 0x80 <= ord(c) < 0xA0]


def checked_text(value, what):
    """value (a str, possibly holding the surrogates of undecodable bytes) as
    text a settings file can hold, or a refusal saying why not."""
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        raise Refused(f"{what} {shown_text(value)} is not valid UTF-8, and the client's settings "
                      "take only UTF-8 text; nothing was changed")
    bad = control_characters(value)
    if bad:
        names = ", ".join(sorted({f"U+{ord(c):04X}" for c in bad}))
        raise Refused(f"{what} {shown_text(value)} holds a control character ({names}), which "
                      "the client's settings cannot hold as one value; nothing was changed")
    return value


def shown_text(value):
    """A text for a message: undecodable bytes and control characters escaped."""
    raw = value.encode("utf-8", "surrogateescape") if isinstance(value, str) else value
    text = raw.decode("utf-8", "backslashreplace")
    return repr(text)[1:-1] if control_characters(text) else text


# --- Lines -------------------------------------------------------------------


def split_lines(data):
    """Lines with their endings; only LF and CR LF end a line here."""
    if not data:
        return []
    lines = data.split(b"\n")
    out = [line + b"\n" for line in lines[:-1]]
    if lines[-1]:
        out.append(lines[-1])
    return out


def eol_of(lines):
    for line in lines:
        if line.endswith(b"\r\n"):
            return b"\r\n"
        if line.endswith(b"\n"):
            return b"\n"
    return b"\n"


def ensure_newline(lines, eol):
    if lines and not lines[-1].endswith(b"\n"):
        lines[-1] += eol


def body(line):
    return line.rstrip(b"\r\n")
