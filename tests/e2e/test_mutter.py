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
from samples import BUTTONS, QUOTES, STYLE_BLOCK, sample_folder

pytestmark = [pytest.mark.wayland, pytest.mark.ctest("mutter_{name}")]


class Session:
    """mutter, the accessibility bus on mutter's session bus, and programs on
    data folders of the test user."""

    def __init__(self, mutter, reader):
        self.mutter = mutter()
        self.reader = reader(self.mutter)

    def start(self, folder=None, **env):
        """A program on a folder (the sample one unless given), its main window in the tree."""
        folder = folder or sample_folder()
        self.mutter.give(folder)
        program = self.mutter.run(folder, **self.reader.program_env(), **env)
        tree = self.reader.wait_tree(lambda tree: len(tree.buttons(MAIN_TITLE)) == 4,
                                     "the main window in the accessible tree", program)
        return program, folder, tree

    def active(self, program):
        return self.reader.tree(program).active(MAIN_TITLE)


@pytest.fixture
def session(mutter, screen_reader):
    return Session(mutter, screen_reader)


def test_main_window(session):
    """Natively on mutter: the main window with its four buttons and the quote
    that firma.txt holds, with the focus; Salir ends the program."""
    s = session
    program, folder, tree = s.start()
    assert tree.buttons(MAIN_TITLE) == BUTTONS, "the main window's buttons, in order"
    written = folder.read("firma.txt")
    assert quote_of(written) in QUOTES, f"start-up quote is a library quote: {quote_of(written)!r}"
    assert written == firma(STYLE_BLOCK, quote_of(written)), "firma.txt after start-up"
    quote = [n for n in tree.descendants(tree.window(MAIN_TITLE))
             if n["role"] == "text" and n["name"] == "Cita"]
    assert [n.get("text") for n in quote] == [as_shown(quote_of(written))], \
        "the quote box shows the quote of firma.txt"
    wait_until(lambda: s.active(program), "the new window to have the focus")
    s.reader.press(MAIN_TITLE, "Salir", program)
    assert program.wait_exit() == 0, "exit status after Salir"


@pytest.mark.parametrize("case", ["no_token", "token_without_input"])
def test_second_start(case, session):
    """A second start in the same folder while another program's window has the
    focus: the focus stays there, mutter is asked for attention for the first
    window, and the second start says so, ends with status 0 and writes nothing."""
    s = session
    first, folder, _ = s.start()
    beside, _, _ = s.start()
    wait_until(lambda: s.active(beside), "the other program's window to have the focus")
    assert not s.active(first), "the first window has no focus before"

    env = {"XDG_ACTIVATION_TOKEN": s.mutter.activation_token()} if case != "no_token" else {}
    folder.mark()
    second = s.mutter.run(folder, **env)
    assert second.wait_exit() == 0, "exit status of the second start"
    assert second.output().rstrip().endswith("its window could not take the focus and asked for attention"), \
        f"the second start says the window asked for attention: {second.output()!r}"
    # The first window mutter manages is W0.
    wait_until(lambda: re.search(r"\bW0 as (needing|demanding) attention", s.mutter.log_text()),
               "mutter to take up the first window's request for attention", 10)
    assert s.active(beside) and not s.active(first), "the focus stays with the other program's window"
    assert first.running() and beside.running(), "both programs run on"
    assert folder.read("firma.txt") == b"marker\r\n", "firma.txt after the second start"
