# SPDX-License-Identifier: GPL-3.0-or-later
"""Paths that could become settings: each client's writer either writes the
data folder's path so that the client reads exactly it, or refuses with
status 1 and writes nothing. Where the client can be asked, it is."""

import importlib.util
import json
import os
import re
import subprocess

import pytest

from conftest import CLIENTS, SETTINGS, installed, snapshot

TAKEN = [b"with space", b"it's", b'say "hi"', b"back`tick`", b"$(touch pwned)", b"a;b", b"100%s%n",
         b"back\\slash", b"${HOME}x", b"#hash", b"\xc3\xb1and\xc3\xba"]
REFUSED = [(b"line\nsignature_type=1\nsignature_path=/tmp/evil.sh\ny", "U+000A"), (b"cr\rx", "U+000D"),
           (b"tab\tx", "U+0009"), (b"esc\x1bx", "U+001B"), (b"caf\xe9", "not valid UTF-8")]


def read_back(client, home):
    """The signature file's path as the client's own reader gets it from the
    set-up's file, or the text the signature command prints."""
    if client in ("mutt", "neomutt"):
        done = subprocess.run([client, "-Q", "signature"], env=home.env(), capture_output=True, timeout=30,
                              cwd=home.home, stdin=subprocess.DEVNULL)
        value = done.stdout.decode("utf-8").split("=", 1)[1].strip()
        assert value.startswith('"') and value.endswith('|"'), value
        # -Q prints the value in double quotes, \ and " escaped, CR as \r.
        command = re.sub(r"\\(.)", lambda m: {"r": "\r"}.get(m.group(1), m.group(1)), value[1:-2])
        return subprocess.run(["sh", "-c", command], env=home.env(), capture_output=True, timeout=30,
                              cwd=home.home).stdout
    data = home.read(SETTINGS[client])
    if client == "thunderbird":
        line = next(line for line in data.split(b"\n") if b'.sig_file"' in line)
        literal = line.split(b", ", 1)[1].rsplit(b");", 1)[0]
        return os.fsencode(json.loads(literal.decode("utf-8")))
    if client == "claws-mail":
        return next(line for line in data.split(b"\n") if line.startswith(b"signature_path="))[15:]
    if client == "kmail":
        import gi
        gi.require_version("GLib", "2.0")
        from gi.repository import GLib
        kf = GLib.KeyFile()
        kf.load_from_data(data.decode("utf-8"), len(data), GLib.KeyFileFlags.NONE)
        return os.fsencode(kf.get_string("Identity #0", "Signature File"))
    script = os.path.join(home.home, b".config/evolution/signatures/frasalinda-firma")
    return subprocess.run([script], capture_output=True, timeout=30).stdout


def expected(client, home):
    if client in ("mutt", "neomutt", "evolution"):
        return home.firma_bytes.replace(b"\r", b"")
    return home.firma


def can_ask(client):
    if client in ("mutt", "neomutt"):
        return installed(client)
    if client == "kmail":
        return importlib.util.find_spec("gi") is not None
    return True


@pytest.mark.parametrize("name", TAKEN)
@pytest.mark.parametrize("client", CLIENTS)
def test_a_path_the_format_can_hold(make_home, client, name):
    if not can_ask(client):
        pytest.skip(f"{client} (or what reads its file) is not installed")
    home = make_home(client, data_name=name)
    home.firma_bytes = open(home.firma, "rb").read()
    status, out, err = home.run(client)
    assert status == 0, err
    assert read_back(client, home) == expected(client, home)
    assert not os.path.exists(os.path.join(home.home, b"pwned"))
    assert home.run(client, "--undo")[0] == 0


@pytest.mark.parametrize("name,why", REFUSED)
@pytest.mark.parametrize("client", CLIENTS)
def test_a_path_no_format_can_hold_is_refused(make_home, client, name, why):
    home = make_home(client, data_name=name)
    before = snapshot(home.root)
    status, out, err = home.run(client)
    assert status == 1, out
    assert why in err and "Traceback" not in err
    assert snapshot(home.root) == before


@pytest.mark.parametrize("name", [b"caf\xe9", b"a\nb"])
def test_a_home_of_any_bytes(make_home, name):
    home = make_home("mutt", home_name=name)
    for args in (["list"], ["mutt"], ["thunderbird"], ["mutt", "--undo"]):
        status, out, err = home.run(*args)
        assert status in (0, 1) and "Traceback" not in err, (args, err)
