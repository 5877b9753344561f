# SPDX-License-Identifier: GPL-3.0-or-later
"""prefs.js (Thunderbird): user_pref lines."""

import re

from .text import body, eol_of, split_lines

PREF = re.compile(rb'^\s*user_pref\(\s*"((?:[^"\\]|\\.)*)"\s*,\s*(.*?)\s*\)\s*;\s*$')


def js_unescape(raw):
    """A JavaScript string's body as text; escapes of lone surrogates and bad
    bytes stay as they are, so that every value compares as text."""
    text = raw.decode("utf-8", "surrogateescape")

    def one(m):
        e = m.group(1)
        if e[0] in "xu" and len(e) > 1:
            c = chr(int(e[1:], 16))
            return "\\" + e if 0xD800 <= ord(c) <= 0xDFFF else c
        return {"n": "\n", "r": "\r", "t": "\t"}.get(e, e)

    return re.sub(r"\\(x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4}|.)", one, text)


def js_string(text):
    """A JavaScript string literal holding text (checked already)."""
    out = text.replace("\\", "\\\\").replace('"', '\\"')
    # A line break (or any control character) in a name must not end the
    # user_pref line: written as an escape, as Thunderbird writes one.
    out = re.sub(r"[\x00-\x1f\x7f\u2028\u2029]", lambda m: "\\u%04x" % ord(m.group(0)), out)
    return ('"' + out + '"').encode("utf-8", "surrogateescape")


def js_value(raw):
    """A pref's value as text: a string's content, or the literal itself."""
    if raw is None:
        return None
    if len(raw) >= 2 and raw.startswith(b'"') and raw.endswith(b'"'):
        return js_unescape(raw[1:-1])
    return raw.decode("utf-8", "surrogateescape")


class Prefs:
    """prefs.js as Thunderbird writes it: user_pref lines sorted by name. A
    key is a pref's name; a value the literal as written (bytes)."""

    name = "prefs.js"

    @staticmethod
    def find(lines, key):
        for i, line in enumerate(lines):
            m = PREF.match(body(line))
            if m and js_unescape(m.group(1)) == key:
                return i, m.group(2)
        return None, None

    def get(self, data, key):
        return self.find(split_lines(data), key)[1]

    def put(self, data, key, value):
        lines = split_lines(data)
        i, old = self.find(lines, key)
        if value is None:
            if i is not None:
                del lines[i]
            return b"".join(lines)
        eol = eol_of(lines)
        line = b"user_pref(" + js_string(key) + b", " + value + b");"
        if i is not None:
            lines[i] = line + lines[i][len(body(lines[i])):]
            return b"".join(lines)
        at, last = None, None
        for j, existing in enumerate(lines):
            m = PREF.match(body(existing))
            if m:
                last = j
                if js_unescape(m.group(1)).encode("utf-8", "surrogatepass") > key.encode("utf-8"):
                    at = j
                    break
        if at is None:
            at = last + 1 if last is not None else len(lines)
        if at and not lines[at - 1].endswith(b"\n"):
            lines[at - 1] += eol
        lines.insert(at, line + eol)
        return b"".join(lines)

    @staticmethod
    def shown(value):
        return value

    def entries(self, data):
        """name -> value text of every pref."""
        out = {}
        for line in split_lines(data):
            m = PREF.match(body(line))
            if m:
                out.setdefault(js_unescape(m.group(1)), js_value(m.group(2)))
        return out
