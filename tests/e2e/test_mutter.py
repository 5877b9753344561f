# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on GNOME's compositor: mutter, headless, Wayland only. The
program runs natively as an unprivileged user made for the test and is read
and driven through its accessible tree, which also says which window has the
focus; mutter's own log says what it made of a request for attention. mutter
gives the focus only for a token backed by an input event, which a headless
session without input devices has none of: a second start, token or not,
leaves the focus where it is and says that the window asked for attention."""

import re

import pytest

from program import MAIN_TITLE, as_shown, firma, quote_of, wait_until
from samples import BUTTONS, QUOTES, STYLE_BLOCK
from screenreader import Atspi
from session import Session

pytestmark = [pytest.mark.wayland, pytest.mark.ctest("mutter_{name}")]


@pytest.fixture
def session(mutter, screen_reader):
    """The program on mutter on a data folder of the test user, pressed
    through its accessible tree (mutter has no view of its own: the tree is it)."""
    desktop = mutter()
    return Session(desktop, Atspi(), screen_reader(desktop))


def active(s):
    """Whether the session's main window has the focus, as its accessible frame says."""
    return s.reader.tree(s.program).active(MAIN_TITLE)


def test_main_window(session):
    """Natively on mutter: the main window with its four buttons and the quote
    that firma.txt holds, with the focus; Salir ends the program."""
    s = session
    tree = s.reader.tree(s.program)
    assert tree.buttons(MAIN_TITLE) == BUTTONS, "the main window's buttons, in order"
    written = s.folder.read("firma.txt")
    assert quote_of(written) in QUOTES, f"start-up quote is a library quote: {quote_of(written)!r}"
    assert written == firma(STYLE_BLOCK, quote_of(written)), "firma.txt after start-up"
    quote = [n for n in tree.descendants(tree.window(MAIN_TITLE))
             if n["role"] == "text" and n["name"] == "Cita"]
    assert [n.get("text") for n in quote] == [as_shown(quote_of(written))], \
        "the quote box shows the quote of firma.txt"
    wait_until(lambda: active(s), "the new window to have the focus")
    s.salir()


@pytest.mark.parametrize("case", ["no_token", "token_without_input"])
def test_second_start(case, session):
    """A second start in the same folder while another program's window has the
    focus: the focus stays there, mutter is asked for attention for the first
    window, and the second start says so, ends with status 0 and writes nothing."""
    first = session
    beside = first.beside()
    wait_until(lambda: active(beside), "the other program's window to have the focus")
    assert not active(first), "the first window has no focus before"

    env = {"XDG_ACTIVATION_TOKEN": first.desktop.activation_token()} if case != "no_token" else {}
    first.folder.mark()
    second = first.desktop.run(first.folder, **env)
    assert second.wait_exit() == 0, "exit status of the second start"
    assert second.output().rstrip().endswith("its window could not take the focus and asked for attention"), \
        f"the second start says the window asked for attention: {second.output()!r}"
    # The first window mutter manages is W0.
    wait_until(lambda: re.search(r"\bW0 as (needing|demanding) attention", first.desktop.log_text()),
               "mutter to take up the first window's request for attention", 10)
    assert active(beside) and not active(first), "the focus stays with the other program's window"
    assert first.program.running() and beside.program.running(), "both programs run on"
    assert first.folder.read("firma.txt") == b"marker\r\n", "firma.txt after the second start"
