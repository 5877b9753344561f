# SPDX-License-Identifier: GPL-3.0-or-later
"""[group] key=value files: Claws Mail's rc files, GLib's and KDE's key files."""

import re

from .text import body, ensure_newline, eol_of, split_lines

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




def gvariant_string(text):
    """A GVariant string as gsettings prints one, read back: 'abc' (or "it's")."""
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "'\"":
        return re.sub(r"\\(.)", r"\1", text[1:-1])
    return text
