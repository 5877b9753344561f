# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings files' syntaxes, edited by lines: every line a change does not
need keeps its bytes. Each format reads a key's raw value and puts one back
(None: the key goes), and quotes a text so that the client reads exactly it."""

import re

from .errors import Refused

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


# --- prefs.js (Thunderbird) ----------------------------------------------------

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


# --- [group] key=value files: Claws Mail's rc files, GLib's and KDE's key files --


class Ini:
    """A key is [group, key]; a value the raw bytes after '='. A group the
    set-up adds goes again, with the blank line before it, when its last key
    goes."""

    def __init__(self, name, sorted_keys=False, spelled=False):
        self.name = name
        # KDE writes the keys of a group in order; a new one goes in its place.
        self.sorted_keys = sorted_keys
        # KDE: a value is read and written with its key's marker ([$e]=...).
        self.spelled = spelled

    @staticmethod
    def groups(lines):
        """(name, first line, end line) of each group, in order."""
        found = []
        for i, line in enumerate(lines):
            s = line.strip()
            if s.startswith(b"[") and s.endswith(b"]"):
                if found:
                    found[-1][2] = i
                found.append([s[1:-1].decode("utf-8", "surrogateescape"), i + 1, len(lines)])
        return [tuple(g) for g in found]

    @staticmethod
    def group_entries(lines, start, end, spelled=False):
        """key -> (line index, value); with spelled, the value as the line
        spells it after the key's name: KDE's marker ([$e]: expand $HOME and
        the like) and the '=' included."""
        out = {}
        for i in range(start, end):
            s = lines[i].strip()
            if not s or s.startswith((b"#", b";")) or b"=" not in s:
                continue
            key, _, value = body(lines[i]).partition(b"=")
            # KDE marks a value to expand as key[$e]: the same key.
            m = re.search(rb"(\[\$[a-z]+\])+$", key.strip())
            marker = m.group(0) if m else b""
            key = key.strip()[:len(key.strip()) - len(marker)]
            out.setdefault(key.decode("utf-8", "surrogateescape"),
                           (i, marker + b"=" + value if spelled else value))
        return out

    def entries(self, data, group):
        """key -> raw value of one group (the first of a repeated one), or None."""
        lines = split_lines(data)
        for name, start, end in self.groups(lines):
            if name == group:
                return {k: v for k, (_, v) in self.group_entries(lines, start, end).items()}
        return None

    def group_names(self, data):
        return [name for name, _, _ in self.groups(split_lines(data))]

    def get(self, data, key):
        lines = split_lines(data)
        for name, start, end in self.groups(lines):
            if name == key[0]:
                found = self.group_entries(lines, start, end, self.spelled).get(key[1])
                return found[1] if found else None
        return None

    def shown(self, value):
        """A value for a message: KDE's '=' left out."""
        return value[1:] if self.spelled and value.startswith(b"=") else value

    def line(self, name, value):
        spelled = self.spelled and value[:1] in (b"=", b"[")
        return name.encode("utf-8") + (value if spelled else b"=" + value)

    def put(self, data, key, value):
        group, name = key
        lines = split_lines(data)
        eol = eol_of(lines)
        where = next(((s, e) for g, s, e in self.groups(lines) if g == group), None)
        if where is None:
            if value is None:
                return data
            ensure_newline(lines, eol)
            if lines and lines[-1].strip():
                lines.append(eol)
            lines += [b"[" + group.encode("utf-8") + b"]" + eol, self.line(name, value) + eol]
            return b"".join(lines)
        start, end = where
        entries = self.group_entries(lines, start, end)
        if value is None:
            if name in entries:
                del lines[entries[name][0]]
                end -= 1
                if all(not lines[i].strip() for i in range(start, end)):
                    # The group held this key alone: it goes too, with its blank line.
                    del lines[start - 1:end]
                    if start >= 2 and not lines[start - 2].strip():
                        del lines[start - 2]
            return b"".join(lines)
        line = self.line(name, value)
        if name in entries:
            i = entries[name][0]
            lines[i] = line + lines[i][len(body(lines[i])):]
            return b"".join(lines)
        if self.sorted_keys:
            after = sorted(i for k, (i, _) in entries.items() if k.encode("utf-8", "surrogateescape") >
                           name.encode("utf-8"))
            if after:
                lines.insert(after[0], line + eol)
                return b"".join(lines)
        last = start - 1
        for i in range(start, end):
            if lines[i].strip():
                last = i
        if not lines[last].endswith(b"\n"):
            lines[last] += eol
        lines.insert(last + 1, line + eol)
        return b"".join(lines)


def keyfile_escape(text):
    """A text as GLib's and KDE's key files write a value: backslash escapes,
    and a blank at either end kept with \\s."""
    out = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    if out.startswith(" "):
        out = "\\s" + out[1:]
    if out.endswith(" "):
        out = out[:-1] + "\\s"
    return out.encode("utf-8")


def keyfile_unescape(raw):
    text = (raw or b"").decode("utf-8", "surrogateescape").strip()
    return re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(
        m.group(1), m.group(1)), text)


def claws_value(text):
    """A Claws Mail rc value: the rest of the line, taken as it is. Nothing is
    escaped there, so a text with a line break cannot be one (refused before),
    and blanks at the ends are kept by Claws Mail as they are."""
    return text.encode("utf-8")


# --- GVariant (GSettings) ----------------------------------------------------


def gvariant_string(text):
    """A GVariant string as gsettings prints one, read back: 'abc' (or "it's")."""
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "'\"":
        return re.sub(r"\\(.)", r"\1", text[1:-1])
    return text


# --- muttrc ------------------------------------------------------------------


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


FORMATS = {"prefs.js": Prefs(), "rc": Ini("rc"), "keyfile": Ini("keyfile"),
           "kde": Ini("kde", sorted_keys=True, spelled=True), "muttrc": MuttrcLine()}
