# SPDX-License-Identifier: GPL-3.0-or-later
"""What a client's set-up asks for: groups of settings that together say one
thing (this identity's signature, the wrap width), each setting spelled as
the client spells it.

A group's kind and context let the client's module tell, at any later time,
what the group's keys mean together (meaning()), so that a second run and an
undo compare by meaning, not by bytes."""

from dataclasses import dataclass, field
from typing import Callable, Optional


@dataclass
class Edit:
    """A key in a settings file given a value (raw bytes; None: the key goes).
    role names the key inside its group."""
    path: str
    fmt: str
    key: object
    value: Optional[bytes]
    role: str = ""


@dataclass
class NewFile:
    path: str
    content: bytes
    mode: int
    role: str = ""


@dataclass
class NewLink:
    path: str
    target: str
    role: str = ""


@dataclass
class Setting:
    """A GSettings key given a value (GVariant text)."""
    schema: str
    key: str
    value: str
    role: str = ""


@dataclass
class Group:
    kind: str
    who: str
    edits: list = field(default_factory=list)
    files: list = field(default_factory=list)
    links: list = field(default_factory=list)
    settings: list = field(default_factory=list)
    context: dict = field(default_factory=dict)
    # A line another client's set-up wrote, recorded for this client too.
    claim: bool = False


@dataclass
class Plan:
    who: str
    wrap: str = ""
    groups: list = field(default_factory=list)
    # Called after the writes; a Refused puts everything back.
    verify: Optional[Callable[[], None]] = None
    # The client's other identities: (label, already set up).
    others: list = field(default_factory=list)


class _Keep:
    def __repr__(self):
        return "KEEP"


# An Edit's value that is read as part of its group and never written.
KEEP = _Keep()
