# SPDX-License-Identifier: GPL-3.0-or-later
"""What the clients' modules share: widths, addresses, refusals."""

import re
from dataclasses import dataclass

from ..errors import Refused
from ..files import read_bytes
from ..groups import same_file
from ..places import shown


def text_lines(data):
    """Lines of a CR LF, LF or CR file, as Frasalinda reads them, each decoded
    as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    lines = []
    for raw in re.split(rb"\r\n|\n|\r", data):
        try:
            lines.append(raw.decode("utf-8"))
        except UnicodeDecodeError:
            lines.append(raw.decode("cp1252", errors="replace"))
    if lines and lines[-1] == "":
        lines.pop()
    return lines


class Widths:
    """How wide the signature's lines are: the library's longest line (any
    quote may come) and firma.txt's own lines."""

    def __init__(self, places):
        library = read_bytes(places.library, "quote library")
        firma = read_bytes(places.firma, "signature file")
        # Identical lines are one quote.
        self.quotes = [len(line) for line in set(text_lines(library or b"")) if line != "-.-"]
        self.longest = max(self.quotes + [len(line) for line in text_lines(firma or b"")] + [0])

    def broken_beyond(self, width):
        """How many quotes are longer than width."""
        return sum(1 for n in self.quotes if n > width)


def still_broken(widths, width, widest, client):
    """The end of the one-line report: which quotes the client will still break, and why."""
    broken = widths.broken_beyond(width)
    if not broken:
        return ", so no quote is broken"
    why = (f"{client} wraps at {widest} at most" if width >= widest
           else f"{client}'s wrap width could not be raised")
    return f"; {broken} quote(s) longer than {width} characters will still be broken: {why}"


def kept_wrap(widths, width, client):
    """The report of --keep-wrap."""
    broken = widths.broken_beyond(width)
    if not broken:
        return f"wrap width {width} kept (--keep-wrap), so no quote is broken"
    return (f"wrap width {width} kept (--keep-wrap); {broken} quote(s) longer than {width} characters "
            f"will be broken by {client}")


def raised(old, new):
    """The report of a raised wrap width: it holds for every line written."""
    return (f"wrap width {old} -> {new} (the longest line), so no quote is broken; your own lines are "
            f"now wrapped at {new} too (--keep-wrap leaves the width as it was)")


def no_account(client):
    return Refused(f"{client} has no account yet: open it once and create your account, "
                   "then run this again")


def number(raw, default, where):
    """A whole number from a settings file; anything else is unreadable settings."""
    text = raw.decode("utf-8", "replace").strip() if isinstance(raw, bytes) else (raw or "").strip()
    if not text:
        return default
    if not re.fullmatch(r"-?[0-9]{1,9}", text):
        raise Refused(f"cannot read {where}: {text!r} is not a number; nothing was changed")
    return int(text)


def same_address(a, b):
    return a.strip().lower() == b.strip().lower()


@dataclass
class Identity:
    """One identity of a client: its address, the name the client shows for
    it, whether it takes its signature from firma.txt, and the client's own
    handle on it (the group, the key, the source)."""
    address: str
    name: str = ""
    done: bool = False
    handle: object = None

    def label(self, ids=()):
        """The address, and the name where another identity has the same address."""
        twins = [i for i in ids if i is not self and same_address(i.address, self.address)]
        return f"{self.address} ({self.name})" if twins and self.name else self.address


def listed(ids):
    return ", ".join(shown(i.label(ids)) for i in ids)


def choose(client, ids, identity, default_index, what="identity"):
    """The identity --identity names, by address or by name; else the one at
    default_index (None: the one already set up, or the only one; refused
    when there are several)."""
    if identity is not None:
        chosen = [i for i in ids if same_address(i.address, identity)]
        if len(chosen) > 1:
            raise Refused(f"{client} has several identities with the address {shown(identity)}: name one "
                          "with --identity NAME (" + ", ".join(shown(i.name) for i in chosen) + ")")
        if not chosen:
            chosen = [i for i in ids if i.name and i.name.strip().lower() == identity.strip().lower()]
        if len(chosen) != 1:
            raise Refused(f"{client} has no {what} with the address or name {shown(identity)}; it has: "
                          + listed(ids))
        return chosen[0]
    if default_index is None:
        done = [i for i in ids if i.done]
        if len(ids) == 1 or len(done) == 1:
            return ids[0] if len(ids) == 1 else done[0]
        raise Refused(f"{client} has several identities and none is marked as the default: "
                      "choose one with --identity ADDRESS (" + listed(ids) + ")")
    return ids[default_index]


def already(module, group, places):
    """Whether the group already means what the set-up would make it mean."""
    from ..setup import meaning, recorded
    from ..groups import Contents, View
    contents = Contents()
    rec, _ = recorded(group, contents)
    return meaning(module, rec, View(rec, "now", contents), places) == meaning(module, rec, View(rec, "after"),
                                                                               places)


def signature_source(m, places):
    """A signature a client reads from a command or a file ("command"/"file",
    path), in the set-up's words."""
    if m[0] == "command":
        return f"your own signature command {shown(m[1])}"
    if m[1] == same_file(places.firma):
        return "the signature from firma.txt"
    return f"your own signature file {places.shown(m[1])}"
