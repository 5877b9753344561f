# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a real Wayland compositor: sway, headless, with no X server
at all. The program runs natively (xdg_shell), as an unprivileged user made
for the test, and is driven through its accessible tree as a screen reader
drives it; sway's own view (swaymsg) says which window has the focus and
which is urgent, and grim takes what sway draws."""

import os
import subprocess

import pytest

from program import (ABOUT_TITLE, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, WAIT, as_shown, firma,
                     firma_writes, program_binary, quote_of, wait_until)
from samples import BUTTONS, QUOTES, STYLE, STYLE_BLOCK, sample_folder
from screenreader import Atspi
from session import Session
from wayland import APP_ID

pytestmark = [pytest.mark.wayland, pytest.mark.ctest("sway_{name}")]


@pytest.fixture
def session(sway, screen_reader):
    """session(on_activation="urgent", faketime=None): the program on sway on
    a data folder of the test user, pressed through its accessible tree."""
    def open_session(on_activation="urgent", faketime=None):
        desktop = sway(on_activation)
        return Session(desktop, Atspi(), screen_reader(desktop), faketime=faketime)
    return open_session


def test_main_window(session):
    """Native on Wayland, the main window floats at its designed size, shows
    the banner, the four buttons and the quote that firma.txt holds."""
    s = session()
    view = s.main
    assert (view["shell"], view["app_id"]) == ("xdg_shell", APP_ID), "shell and app id"
    assert view["type"] == "floating_con", "a fixed-size window floats"
    inner = view["window_rect"]
    assert (inner["width"], inner["height"]) == (369, 147), "the main window's size"
    assert view["focused"], "a new window gets the focus"

    written = s.folder.read("firma.txt")
    assert quote_of(written) in QUOTES, f"start-up quote is a library quote: {quote_of(written)!r}"
    assert written == firma(STYLE_BLOCK, quote_of(written)), "firma.txt after start-up"
    tree = s.reader.tree()
    assert tree.buttons(MAIN_TITLE) == BUTTONS, "the main window's buttons, in order"
    assert tree.find(MAIN_TITLE, "text", "Cita").get("text") == as_shown(quote_of(written)), \
        "the quote box shows the quote of firma.txt"

    # What sway draws: the window at its size, the banner and the buttons on it.
    shot = os.path.join(s.desktop.runtime, "main.png")
    s.desktop.screenshot(view, shot)
    size, colours = subprocess.run(["identify", "-format", "%wx%h %k", shot], capture_output=True,
                                   text=True, timeout=WAIT, check=True).stdout.split()
    assert size == "369x147", "the screenshot's size"
    assert int(colours) > 200, f"the window is drawn (colours in the screenshot: {colours})"
    s.salir()


def test_timer(session):
    """Under a clock sixty times too fast the one-minute timer ticks every
    second: every tick rewrites firma.txt, with a new random quote each time."""
    s = session(faketime="+0 x60")
    writes = []
    wait_until(firma_writes(s.folder, writes, 5), "five writes of firma.txt", timeout=40)
    quotes = [quote_of(data) for _, data in writes]
    for _, data in writes:
        assert data == firma(STYLE_BLOCK, quote_of(data)), "firma.txt written by a tick"
    assert all(q in QUOTES for q in quotes), f"ticks show library quotes: {quotes}"
    assert all(a != b for a, b in zip(quotes, quotes[1:])), f"every tick a new quote: {quotes}"
    s.salir()


def test_siguiente(session):
    """Siguiente steps from line 1 of the library and rewrites firma.txt."""
    s = session()
    for number, quote in enumerate(QUOTES[:3] + [QUOTES[0]], 1):
        assert s.siguiente() == firma(STYLE_BLOCK, quote), f"firma.txt after Siguiente #{number}"
    s.salir()


def test_configuration(session):
    """Configuración opens its window; a new signature and Aceptar save it in
    sign.vlr and firma.txt and hide the window."""
    s = session()
    conf = s.open("Configuración", CONF_TITLE)
    assert conf["type"] == "floating_con", "the configuration window floats"
    s.via.wait_buttons(CONF_TITLE, 2)
    box = "Cambiar estilo de firma:"
    assert s.reader.tree().find(CONF_TITLE, "text", box).get("text") == as_shown(STYLE), \
        "the signature box holds sign.vlr"
    s.reader.set_text(CONF_TITLE, box, "Ana Núñez\nCalle 2")
    s.folder.mark()
    s.press("Aceptar", CONF_TITLE)
    s.desktop.wait_no_view(CONF_TITLE)
    written = s.folder.wait_rewritten()
    assert s.folder.read("sign.vlr") == "Ana Núñez\r\nCalle 2\r\n".encode(), "sign.vlr after Aceptar"
    assert written == firma("Ana Núñez\r\nCalle 2".encode(), quote_of(written)), "firma.txt after Aceptar"
    s.salir()


def test_about(session):
    """Acerca de... opens the about window at its size; its Aceptar closes it
    and the program goes on."""
    s = session()
    view = s.open("Acerca de...", ABOUT_TITLE)
    inner = view["window_rect"]
    assert (inner["width"], inner["height"]) == (389, 305), "the about window's size"
    s.via.wait_buttons(ABOUT_TITLE, 1)
    s.press("Aceptar", ABOUT_TITLE)
    s.desktop.wait_no_view(ABOUT_TITLE)
    assert s.program.running(), "the program goes on after the about window closes"
    assert s.siguiente() == firma(STYLE_BLOCK, QUOTES[0]), "firma.txt after Siguiente"
    s.salir()


def test_error_box(sway, screen_reader):
    """A missing library: one error box and no other window, nothing written,
    and the program ends with status 1 once the box is closed."""
    folder = sample_folder()
    os.remove(folder.file("biblio.vlr"))
    before = folder.snapshot()
    desktop = sway()
    reader = screen_reader(desktop)
    desktop.give(folder)
    program = desktop.run(folder, **reader.program_env())
    box = desktop.wait_view(ERROR_TITLE, program.process.pid)
    reader.wait_tree(lambda tree: tree.buttons(ERROR_TITLE), "the error box's button")
    assert [v["name"] for v in desktop.views()] == [ERROR_TITLE], "the windows on the screen"
    assert box["focused"], "the error box has the focus"
    assert program.running(), "the program waits for the box to be closed"
    reader.press(ERROR_TITLE, reader.tree().buttons(ERROR_TITLE)[0])
    assert program.wait_exit() == 1, "exit status after the error box"
    assert desktop.views() == [], "windows after the box"
    assert folder.snapshot() == before, "the data folder (nothing written)"


RAISED = "its window was brought to the front"
ATTENTION = "its window could not take the focus and asked for attention"

# sway's focus_on_window_activation, whether the second start carries a
# launcher's token, how it is started; then whether the first window has the
# focus afterwards, whether sway marks it urgent, and what the second start says.
SECOND_STARTS = {
    # The usual setting of a desktop that lets launched programs take the focus.
    "token": ("focus", True, "program", True, False, RAISED),
    "token_through_launcher": ("focus", True, "launcher", True, False, RAISED),
    # No token: the focus stays where it was, the window is marked urgent.
    "no_token": ("urgent", False, "program", False, True, ATTENTION),
    # sway's default hands no focus for any token: the answer says so.
    "token_refused": ("urgent", True, "program", False, True, ATTENTION),
}


@pytest.mark.parametrize("case", list(SECOND_STARTS))
def test_second_start(case, session):
    """A second start in the same folder, while another program's window has
    the focus, hands over its launch token; the first window takes the focus
    with it when the compositor agrees, else asks for attention; the second
    start says which, ends with status 0 and writes nothing."""
    on_activation, with_token, how, focused, urgent, said = SECOND_STARTS[case]
    s = session(on_activation=on_activation)
    if how == "launcher":
        launcher = os.path.join(os.path.dirname(os.path.dirname(program_binary())),
                                "frasalinda-launcher")
        if not os.path.exists(launcher):
            pytest.skip(f"no launcher beside the program: {launcher}")
    beside = s.beside()
    s.desktop.focus(beside.main)
    first = s.desktop.view(MAIN_TITLE, s.program.process.pid)
    assert not first["focused"] and not first["urgent"], "the first window, before"

    token = s.desktop.activation_token() if with_token else None
    assert token is None or not s.desktop.token_was_spent(s.desktop.activation_token()), \
        "a fresh token is not taken for a spent one"
    env = {"XDG_ACTIVATION_TOKEN": token} if with_token else {}
    s.folder.mark()
    if how == "launcher":
        # The launcher runs the program in XDG_DATA_HOME/frasalinda: the first's folder.
        link = os.path.join(s.desktop.home, "data")
        os.makedirs(link)
        os.symlink(s.folder.path, os.path.join(link, "frasalinda"))
        second = s.desktop.run(beside.folder, launcher, XDG_DATA_HOME=link,
                               FRASALINDA_PROGRAM=s.desktop.reachable(program_binary()), **env)
    else:
        second = s.desktop.run(s.folder, **env)
    assert second.wait_exit() == 0, "exit status of the second start"
    output = second.output()
    assert said in output, f"the second start says {said!r}: {output!r}"
    assert RAISED not in output or said == RAISED, f"the second start claims no more: {output!r}"

    def settled():
        view = s.desktop.view(MAIN_TITLE, s.program.process.pid)
        return view if (view["focused"], view["urgent"]) == (focused, urgent) else None
    wait_until(settled, f"the first window focused={focused}, urgent={urgent} in sway's tree", 10)
    assert s.desktop.view(MAIN_TITLE, beside.program.process.pid)["focused"] == (not focused), \
        "the other program's window keeps the focus"
    if with_token:
        # The first program, not the attention it may ask for, used the launcher's token.
        assert s.desktop.token_was_spent(token), "the launcher's token was used up"
    assert s.program.running() and beside.program.running(), "both programs run on"
    assert s.folder.read("firma.txt") == b"marker\r\n", "firma.txt after the second start"
