# SPDX-License-Identifier: GPL-3.0-or-later
"""The settings formats: a key read, given a value and taken away again, every
other byte kept; values quoted so that the client's own reader gets them back."""

import json
import shlex
import subprocess

import pytest

from mailsetup.errors import Refused
from mailsetup.formats import (FORMATS, MuttrcLine, checked_text, js_string, keyfile_escape, keyfile_unescape,
                               muttrc_quote, shell_word)

PREFS_FILE = (b'// Mozilla User Preferences\n\n'
              b'user_pref("mail.identity.id1.fullName", "Ana");\n'
              b'user_pref("mail.identity.id1.useremail", "ana@example.org");\n'
              b'user_pref("mailnews.wraplength", 72);\n')

# format, file, key, value: put then get gives the value; putting the old
# value back (None: the key goes) gives the file's bytes back.
ROUND_TRIPS = [
    ("prefs.js", PREFS_FILE, "mail.identity.id1.sig_file", b'"/home/ana/firma.txt"'),
    ("prefs.js", PREFS_FILE, "mailnews.wraplength", b"139"),
    ("prefs.js", PREFS_FILE, "a.first", b"true"),
    ("prefs.js", PREFS_FILE, "zz.last", b"true"),
    ("prefs.js", PREFS_FILE.replace(b"\n", b"\r\n"), "mail.identity.id1.sig_file", b'"x"'),
    ("prefs.js", b"", "mailnews.wraplength", b"80"),
    ("prefs.js", b'user_pref("odd.\\ud83d", "\\ud83d");\n', "mailnews.wraplength", b"80"),
    ("rc", b"[Account: 1]\naddress=a@b\n\n[Account: 2]\naddress=c@d\n", ["Account: 1", "signature_path"],
     b"/x y"),
    ("rc", b"[Account: 1]\naddress=a@b\nsignature_path=/old\n", ["Account: 1", "signature_path"], b"/new"),
    ("rc", b"[Common]\nlinewrap_length=72", ["Common", "linewrap_length"], b"139"),
    ("kde", b"[Composer]\nbreak-at=78\nword-wrap=true\n", ["Composer", "too-long"], b"=x"),
    ("kde", b"[General]\nx=1\n", ["Composer", "word-wrap"], b"=false"),
    ("keyfile", b"[Mail Identity]\r\nAddress=a@b\r\nSignatureUid=none\r\n", ["Mail Identity", "SignatureUid"],
     b"frasalinda-firma"),
    ("muttrc", b'set from="a@b"\n', 'set signature="x |"', b'set signature="x |"'),
    ("muttrc", b'set from="a@b" \\\n', 'set signature="x |"', b'set signature="x |"'),
    ("muttrc", b'set signature="x |"\nset signature=~/.sig\n', 'set signature="x |"', b'set signature="x |"'),
]


@pytest.mark.parametrize("fmt,data,key,value", ROUND_TRIPS)
def test_a_key_given_and_taken_back(fmt, data, key, value):
    f = FORMATS[fmt]
    before = f.get(data, key)
    changed = f.put(data, key, value)
    assert f.get(changed, key) == value
    assert f.put(changed, key, value) == changed
    assert f.put(changed, key, before) == data


def test_ini_keys_of_one_group_only():
    rc = FORMATS["rc"]
    data = b"[Account: 1]\nsignature_path=/a\n\n[Account: 2]\nsignature_path=/b\n"
    changed = rc.put(data, ["Account: 2", "signature_path"], b"/c")
    assert changed == b"[Account: 1]\nsignature_path=/a\n\n[Account: 2]\nsignature_path=/c\n"
    assert rc.get(changed, ["Account: 1", "signature_path"]) == b"/a"


def test_kde_sorted_keys_and_expansion_marker():
    kde = FORMATS["kde"]
    data = b"[Identity #0]\nEmail Address=a@b\nSignature File[$e]=$HOME/s\nuoid=1\n"
    # The value as spelled, marker and all: put back, it keeps its [$e].
    assert kde.get(data, ["Identity #0", "Signature File"]) == b"[$e]=$HOME/s"
    changed = kde.put(data, ["Identity #0", "Signature Enabled"], b"=true")
    assert changed.split(b"\n")[2] == b"Signature Enabled=true"


def test_a_missing_last_newline_is_added():
    # The one byte a key's undo does not give back: the line before it ends now.
    for fmt, data, key in [("kde", b"[General]\nx=1", ["Composer", "word-wrap"]),
                           ("rc", b"[Common]\nlinewrap_length=72", ["Common", "linewrap_auto"]),
                           ("muttrc", b"set from=a", "set signature=x")]:
        f = FORMATS[fmt]
        changed = f.put(data, key, b"set signature=x" if fmt == "muttrc" else b"0")
        assert f.put(changed, key, None) == data + b"\n"


def test_muttrc_line_after_a_continued_line_is_its_own():
    m = FORMATS["muttrc"]
    data = b'macro index x "foo" \\\n'
    changed = m.put(data, "set signature=x", b"set signature=x")
    assert changed == b'macro index x "foo" \\\n\nset signature=x\n'
    # The line right after a continued one is part of it, not a setting.
    assert MuttrcLine.last_signature_line(b'set a=1 \\\nset signature=x\n') is None
    assert m.get(changed, "set signature=x") == b"set signature=x"


@pytest.mark.parametrize("text", ["/home/ana/firma.txt", "/home/a b/f", 'a"b', "a\\b", "a`b`", "$(id)",
                                  "a;b", "100%", "ñ/€/𝄞", "'quoted'"])
def test_js_string_read_by_a_json_reader(text):
    # A prefs.js string literal without \x escapes is JSON: an independent reader.
    assert json.loads(js_string(text).decode("utf-8")) == text


@pytest.mark.parametrize("text", [" lead", "trail ", "a\\b", "a\\sb", "ñ", "x=y", "a;b,c"])
def test_keyfile_escape_read_by_glib(text):
    assert keyfile_unescape(keyfile_escape(text)) == text
    gi = pytest.importorskip("gi")
    gi.require_version("GLib", "2.0")
    from gi.repository import GLib
    kf = GLib.KeyFile()
    data = "[G]\nk=" + keyfile_escape(text).decode("utf-8") + "\n"
    kf.load_from_data(data, len(data.encode("utf-8")), GLib.KeyFileFlags.NONE)
    assert kf.get_string("G", "k") == text


@pytest.mark.parametrize("path", ["/home/ana/.local/share/frasalinda/firma.txt", "/home/ana/a b/firma.txt",
                                  "/home/ana/it's/f", '/home/ana/a"b/f', "/home/ana/a\\b/f", "/home/ana/`id`/f",
                                  "/home/ana/$(id)/f", "/home/ana/a;b/f", "/home/ana/100%/f", "/srv/x y/f",
                                  "/home/ana/~x/f", "/home/ana/ñ/f"])
def test_muttrc_value_through_mutt_quoting_and_sh(path):
    word = shell_word(path, "/home/ana")
    # sh gives back the path (HOME for ~).
    printed = subprocess.run(["sh", "-c", f"printf %s {word}"], capture_output=True, env={"HOME": "/home/ana"},
                             check=True).stdout.decode("utf-8")
    assert printed == path
    token = muttrc_quote(f"tr -d '\r' < {word} |")
    assert token.startswith('"') and "\r" not in token and "\n" not in token


def test_the_usual_line_keeps_its_bytes():
    assert shell_word("/home/ana/.local/share/frasalinda/firma.txt", "/home/ana") == \
        "~/.local/share/frasalinda/firma.txt"
    assert muttrc_quote("tr -d '\r' < ~/.local/share/frasalinda/firma.txt |") == \
        "\"tr -d '\\r' < ~/.local/share/frasalinda/firma.txt |\""
    assert shlex.split(shell_word("/home/ana/a b", "/x"))[0] == "/home/ana/a b"


@pytest.mark.parametrize("value,why", [
    ("/home/ana/a\nb", "U+000A"), ("/home/ana/a\rb", "U+000D"), ("/home/ana/a\tb", "U+0009"),
    ("/home/ana/a\x1bb", "U+001B"), ("/home/ana/a\x7fb", "U+007F"), ("/home/ana/a\x85b", "U+0085"),
    ("/home/ana/caf\udce9", "not valid UTF-8"),
])
def test_values_no_format_takes(value, why):
    with pytest.raises(Refused) as e:
        checked_text(value, "the path")
    assert why in str(e.value)
