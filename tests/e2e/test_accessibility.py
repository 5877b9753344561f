# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a screen reader finds it: its accessible tree read over
AT-SPI from the running binary, in a D-Bus session and accessibility bus of
its own, and its buttons pressed through that tree as Orca would press them.
Controls must carry their Spanish names, and the boxes and the slider the
values the program shows."""

import os
import time

import pytest

from program import ABOUT_TITLE, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, as_shown, quote_of, wait_until
from samples import BUTTONS, QUOTES, STYLE
from screenreader import Atspi
from session import Session

pytestmark = pytest.mark.ctest("screen_reader_{name}")
NOTICE = "Frasalinda 1.0 © Ve-LoRu\nPrograma de libre distribución."


@pytest.fixture
def s(x_display, screen_reader):
    """The program on a display of its own with its accessibility bridge on,
    on a sample data folder, pressed through its accessible tree."""
    desktop = x_display()
    return Session(desktop, Atspi(), screen_reader(desktop))


def test_main_window(s):
    """The four buttons by their captions, the banner, and the quote box by
    its name with the quote as its text, kept up to date when it changes."""
    tree = s.reader.wait_tree(lambda t: len(t.buttons(MAIN_TITLE)) == 4, "the main window's buttons")
    assert tree.buttons(MAIN_TITLE) == BUTTONS, "the main window's buttons, in order"
    tree.find(MAIN_TITLE, "image", "Frasalinda")
    shown = as_shown(quote_of(s.folder.read("firma.txt")))
    assert tree.find(MAIN_TITLE, "text", "Cita")["text"] == shown, \
        "the quote box's text, as written to firma.txt"

    # Siguiente pressed through the tree shows line 1, to the screen
    # reader as on the screen.
    s.folder.mark()
    s.press("Siguiente")
    assert quote_of(s.folder.wait_rewritten()) == QUOTES[0], "the quote after Siguiente"
    s.reader.wait_tree(lambda t: t.find(MAIN_TITLE, "text", "Cita")["text"] == as_shown(QUOTES[0]),
                "the quote box to read the new quote")
    s.press("Salir")
    assert s.program.wait_exit() == 0, "exit status after Salir pressed through the tree"


def test_configuration(s):
    """The slider with its caption and its position, the interval box with its
    own name and the number it shows, the signature box with its frame's
    caption and the signature; a slider move shows in both."""
    s.reader.wait_tree(lambda t: "Configuración" in t.buttons(MAIN_TITLE), "the main window's buttons")
    s.press("Configuración")
    conf = s.desktop.wait_window(CONF_TITLE)
    tree = s.reader.wait_tree(lambda t: t.find(CONF_TITLE, "text", "Cambiar estilo de firma:"),
                       "the configuration window's controls")
    assert tree.find(CONF_TITLE, "slider", "Refrescar cita cada:").get("value") == 1.0, "the slider's value"
    assert tree.find(CONF_TITLE, "text", "Minutos").get("text") == "1", "the interval box's text"
    assert tree.find(CONF_TITLE, "text", "Cambiar estilo de firma:").get("text") == as_shown(STYLE), \
        "the signature box's text"

    # Cancelar has the focus at opening; the slider comes next.
    s.desktop.key(conf, "Tab", "Right", "Right")

    def moved(t):
        return (t.find(CONF_TITLE, "slider", "Refrescar cita cada:").get("value") == 3.0 and
                t.find(CONF_TITLE, "text", "Minutos").get("text") == "3")
    s.reader.wait_tree(moved, "the slider at 3 and the interval box showing 3")
    s.press("Cancelar", CONF_TITLE)
    s.desktop.wait_no_window(CONF_TITLE)
    assert s.program.running(), "the program goes on after Cancelar"


def test_about(s):
    """The about window's picture, its description and notice boxes by their
    names, the notice as its text, and its Aceptar closing it."""
    s.reader.wait_tree(lambda t: "Acerca de..." in t.buttons(MAIN_TITLE), "the main window's buttons")
    s.press("Acerca de...")
    s.desktop.wait_window(ABOUT_TITLE)
    tree = s.reader.wait_tree(lambda t: "Aceptar" in t.buttons(ABOUT_TITLE), "the about window")
    tree.find(ABOUT_TITLE, "image", "Libro abierto con una pluma")
    tree.find(ABOUT_TITLE, "text", "Aviso")
    # The notice goes in once the window is up.
    tree = s.reader.wait_tree(lambda t: t.find(ABOUT_TITLE, "text", "Aviso").get("text") == NOTICE,
                       f"the notice box to read {NOTICE!r}")
    description = tree.find(ABOUT_TITLE, "text", "Descripción").get("text", "")
    assert len(description.split("\n")) == 10, f"lines of the description {description!r}"
    s.press("Aceptar", ABOUT_TITLE)
    s.desktop.wait_no_window(ABOUT_TITLE)
    assert s.program.running(), "the program goes on after the about window closes"


def test_under_error_box(s):
    """The error box holds every button, although a screen reader's press gets
    past its modality: Siguiente, Configuración, the configuration window's
    Aceptar and Salir pressed under it change no file, open no second box and
    do not end the program, which ends with status 1 when the box is closed."""
    s.reader.wait_tree(lambda t: "Configuración" in t.buttons(MAIN_TITLE), "the main window's buttons")
    s.press("Configuración")
    conf = s.desktop.wait_window(CONF_TITLE)
    s.reader.wait_tree(lambda t: t.find(CONF_TITLE, "slider", "Refrescar cita cada:"),
                "the configuration window's controls")
    # A slider move enables Aceptar, which would save both files.
    s.desktop.key(conf, "Tab", "Right")
    s.reader.wait_tree(lambda t: t.find(CONF_TITLE, "text", "Minutos").get("text") == "2",
                "the interval box showing 2")

    library = s.folder.read("biblio.vlr")
    os.remove(s.folder.file("biblio.vlr"))
    s.press("Siguiente")
    wait_until(lambda: s.desktop.windows(ERROR_TITLE), "the error box")
    # Under the box: a press that ran would write firma.txt (the library is
    # back), open a second box (sign.vlr is gone), save sign.vlr or end with 0.
    s.folder.write("biblio.vlr", library)
    os.remove(s.folder.file("sign.vlr"))
    s.folder.mark()
    before = s.folder.snapshot()
    for window, button in [(MAIN_TITLE, "Siguiente"), (MAIN_TITLE, "Configuración"),
                           (CONF_TITLE, "Aceptar"), (MAIN_TITLE, "Salir")]:
        s.press(button, window)
    # A press is a click 100 ms after it is answered; a look at the tree
    # after that is answered only once the program has handled it.
    time.sleep(0.5)
    s.reader.tree()
    assert s.folder.snapshot() == before, "the data folder under the box"
    assert len(s.desktop.windows(ERROR_TITLE)) == 1, "error boxes on the screen"
    assert s.program.running(), "the program still waits for the box to be closed"

    s.desktop.key(s.desktop.windows(ERROR_TITLE)[0], "Return")
    assert s.program.wait_exit() == 1, "exit status once the box is closed"
    assert s.folder.snapshot() == before, "the data folder at the end"
