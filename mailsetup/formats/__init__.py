# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings files' syntaxes, edited by lines: every line a change does not
need keeps its bytes. Each format reads a key's raw value and puts one back
(None: the key goes), and quotes a text so that the client reads exactly it.
One module per syntax: prefs (Thunderbird), ini (rc and key files, GVariant
strings), muttrc; text holds what they share."""

from .ini import Ini, claws_value, gvariant_string, keyfile_escape, keyfile_unescape
from .muttrc import MUTTRC_HOOK, MUTTRC_SIGNATURE, MuttrcLine, muttrc_quote, shell_word
from .prefs import PREF, Prefs, js_string, js_unescape, js_value
from .text import body, checked_text, control_characters, ensure_newline, eol_of, shown_text, split_lines

FORMATS = {"prefs.js": Prefs(), "rc": Ini("rc"), "keyfile": Ini("keyfile"),
           "kde": Ini("kde", sorted_keys=True, spelled=True), "muttrc": MuttrcLine()}

__all__ = ["FORMATS", "Ini", "MUTTRC_HOOK", "MUTTRC_SIGNATURE", "MuttrcLine", "PREF", "Prefs", "body",
           "checked_text", "claws_value", "control_characters", "ensure_newline", "eol_of", "gvariant_string",
           "js_string", "js_unescape", "js_value", "keyfile_escape", "keyfile_unescape", "muttrc_quote",
           "shell_word", "shown_text", "split_lines"]
