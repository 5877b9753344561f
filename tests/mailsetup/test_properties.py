# SPDX-License-Identifier: GPL-3.0-or-later
"""Whatever the bytes of the paths, the settings files and the record: the
status is 0, 1 or 2 and never a traceback; a settings file is unchanged or
changed only in the set-up's own keys; --undo gives back what it changed."""

import os
import re

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from conftest import CLIENTS, SETTINGS, Home, snapshot, without_state

# The lines a set-up may add, change or remove, for each client.
OWN = {
    "thunderbird": rb'user_pref\("(mail\.identity\.[^"]+\.(attach_signature|sig_file|sig_file-rel)'
                   rb'|mailnews\.wraplength)".*',
    "claws-mail": rb"(signature_type|signature_path|auto_signature|linewrap_length|linewrap_auto)=.*|\[Common\]",
    "evolution": rb"SignatureUid=.*",
    "kmail": rb"(Signature Type|Signature File|Signature Enabled|word-wrap|break-at)=.*|\[Composer\]",
    "mutt": rb"set signature=.*firma\.txt.*",
    "neomutt": rb"set signature=.*firma\.txt.*",
}

names = st.binary(min_size=1, max_size=12).filter(lambda b: b"/" not in b and b"\0" not in b
                                                  and b not in (b".", b".."))


@st.composite
def settings_bytes(draw, client):
    with open(os.path.join(os.path.dirname(__file__), "fixtures", client, SETTINGS[client]), "rb") as f:
        fixture = f.read()
    kind = draw(st.sampled_from(["fixture", "inserted", "any"]))
    if kind == "fixture":
        return fixture
    if kind == "any":
        return draw(st.binary(max_size=300))
    at = draw(st.integers(0, len(fixture)))
    return fixture[:at] + draw(st.binary(max_size=40)) + fixture[at:]


manifests = st.one_of(st.none(), st.binary(max_size=200),
                      st.sampled_from([b"{}", b"[]", b'{"version": 2, "runs": []}',
                                       b'{"version": 2, "runs": [{"files": [], "records": []}]}',
                                       b'{"files": [], "settings": []}']))


def only_own_lines(client, old, new):
    import difflib
    a, b = old.split(b"\n"), new.split(b"\n")
    own = re.compile(rb"\s*(" + OWN[client] + rb")?\s*")
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag != "equal":
            for line in a[i1:i2] + b[j1:j2]:
                if not own.fullmatch(line):
                    return False
    return True


def check(client, home_name, data_name, content, manifest):
    home = Home(client, data_name=data_name, home_name=home_name)
    try:
        home.write(SETTINGS[client], content)
        if manifest is not None:
            home.write(f".local/state/frasalinda/mail-client/{client}/manifest.json", manifest)
        before = snapshot(home.home)
        status, out, err = home.run_here(client)
        assert status in (0, 1, 2), (status, err)
        after = snapshot(home.home)
        if status != 0:
            assert after == before, err
            return
        for key, entry in without_state(after).items():
            old = before.get(key)
            if old != entry and old is not None and entry[0] == "file":
                assert only_own_lines(client, old[1], entry[1]), (key, old[1], entry[1])
        status, out, err = home.run_here(client, "--undo")
        assert status in (0, 1), err
        if status == 0 and manifest is None:
            assert without_state(snapshot(home.home)) == without_state(before), out
    finally:
        home.remove()


def property_test(client):
    # No example database: nothing is written beside the sources or the build.
    @settings(max_examples=int(os.environ.get("FRASALINDA_PROPERTY_EXAMPLES", "40")), deadline=None,
              database=None, suppress_health_check=[HealthCheck.too_slow])
    @given(home_name=st.one_of(st.just(b"home"), names), data_name=st.one_of(st.none(), names),
           content=settings_bytes(client), manifest=manifests)
    def test(home_name, data_name, content, manifest):
        check(client, home_name, data_name, content, manifest)
    test.__name__ = f"test_any_bytes_{client.replace('-', '_')}"
    return test


for _client in CLIENTS:
    globals()[f"test_any_bytes_{_client.replace('-', '_')}"] = property_test(_client)
