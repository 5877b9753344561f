# SPDX-License-Identifier: GPL-3.0-or-later
"""The set-up's engine on its own: all or nothing, the record, --dry-run's lines."""

import os

import pytest

from conftest import snapshot
from mailsetup import plan as engine
from mailsetup import setup
from mailsetup.errors import Refused


def refuse():
    raise Refused("the client read something else")


def plans(home):
    prefs = os.fsdecode(home.path("a/prefs.js"))
    rc = os.fsdecode(home.path("b/rc"))
    blocked = os.fsdecode(home.path("a/prefs.js/below"))  # a file's "folder": ENOTDIR
    return [
        ("the client says no", [engine.Edit(prefs, "prefs.js", "x.y", b"1"),
                                engine.Edit(rc, "rc", ["G", "k"], b"v")], [], refuse),
        ("a later write fails", [engine.Edit(prefs, "prefs.js", "x.y", b"1")],
         [engine.NewFile(blocked, b"new\n", 0o600)], None),
    ]


@pytest.mark.parametrize("case", [0, 1])
def test_all_or_nothing(make_home, case):
    home = make_home()
    home.write("a/prefs.js", b'user_pref("a.b", 2);\n')
    home.write("b/rc", b"[G]\nk=old\n")
    name, edits, files, verify = plans(home)[case]
    before = snapshot(home.home)
    with home.environment():
        from mailsetup.places import Places
        places = Places()
        with pytest.raises(Refused) as e:
            group = engine.Group("test", "who", edits=edits, files=files)
            setup.commit(engine.Plan("who", groups=[group], verify=verify), places, "test", None)
    assert "nothing was changed" in str(e.value) or "something else" in str(e.value)
    assert snapshot(home.home) == before, name


def test_dry_run_lines(make_home):
    home = make_home()
    home.write("b/rc", b"[G]\nk=old\n")
    rc = os.fsdecode(home.path("b/rc"))
    with home.environment():
        from mailsetup.places import Places
        places = Places()
        plan = engine.Plan("who", groups=[engine.Group("test", "who", edits=[
            engine.Edit(rc, "rc", ["G", "k"], b"new", "k"), engine.Edit(rc, "rc", ["G", "n"], b"a\xffb", "n")])])
        records = setup.commit(plan, places, "test", None, dry_run=True)
        lines = setup.describe(records, places)
    assert lines == ["  ~/b/rc: [G] k: old -> new", "  ~/b/rc: [G] n: (none) -> a\\xffb"]
    assert home.read("b/rc") == b"[G]\nk=old\n"
