# SPDX-License-Identifier: GPL-3.0-or-later
"""What a user does with the real program: start it, step through quotes,
configure the signature, open the about window, end it, and the timer, each
in its own X server and data folder, driven with the mouse and the keyboard.
The Windows build runs these under Wine (but for the timer)."""

import os

import pytest

from program import (ABOUT_TITLE, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, SEPARATOR, UNDER_WINE,
                     WINDOWS_1252, firma, firma_1252, firma_writes, line_text, program_binary, quote_of,
                     split_lines, wait_until)
from samples import AFTER_END, CONF_ESTILO, LIBRARY, QUOTES, SALIR, STEPPED, STYLE, STYLE_BLOCK, sample_folder
from xdisplay import MapWatch


@pytest.mark.parametrize("codepage", ["", "windows1252"])
def test_normal_start(codepage, x_display):
    """firma.txt is written, byte for byte, before the main window is first
    mapped; the window has its designed client area; nothing else is written.
    The Windows-1252 sample files are written out in UTF-8, or, with
    FRASALINDA_CODEPAGE=WINDOWS-1252, byte for byte as they are."""
    folder = sample_folder()
    firma_path = folder.file("firma.txt")
    windows1252 = codepage == "windows1252"

    def at_map(window):
        # Runs the moment the X server reports a window mapped.
        return os.path.exists(firma_path)

    desktop = x_display()
    with MapWatch(desktop, at_map) as maps:
        program = desktop.run(folder, **(WINDOWS_1252 if windows1252 else {}))
        main = desktop.wait_window(MAIN_TITLE)
        maps.sync()
        first_map = [seen for window, seen in maps.windows() if window == main]
        assert first_map == [True], "firma.txt there when the main window was mapped"
        assert desktop.client_geometry(main) == (44, 102, 369, 147), \
            "client area of the main window (x, y, width, height)"
        written = folder.read("firma.txt")
        if windows1252:
            quotes = [q.encode("cp1252") for q in STEPPED + [AFTER_END]]
            assert quote_of(written) in quotes, f"start-up quote is a library quote: {quote_of(written)!r}"
            assert written == firma_1252(STYLE, quote_of(written)), "firma.txt after start-up"
            assert len(written) == len(STYLE) + len(quote_of(written)) + 155, "firma.txt length"
        else:
            assert quote_of(written) in QUOTES, f"start-up quote is a library quote: {quote_of(written)!r}"
            assert written == firma(STYLE_BLOCK, quote_of(written)), "firma.txt after start-up"
        assert folder.read("sign.vlr") == STYLE, "sign.vlr is only read"
        assert folder.read("biblio.vlr") == LIBRARY, "biblio.vlr is only read"
        assert folder.leftovers() == [], "temporary files left"
        desktop.click(main, *SALIR)
        assert program.wait_exit() == 0, "exit status after Salir"


@pytest.mark.parametrize("by", ["mouse", "keyboard"])
def test_siguiente(by, x_session):
    """Stepping shows line 1 first, whatever start-up showed, stops before the
    terminator and wraps to line 1; every press rewrites firma.txt."""
    s = x_session()
    expected = QUOTES[:3] + [QUOTES[0], QUOTES[1]]
    for number, quote in enumerate(expected, 1):
        written = s.siguiente(s.via.press_focused if by == "keyboard" else None)
        assert written == firma(STYLE_BLOCK, quote), f"firma.txt after Siguiente #{number} by {by}"
    assert s.folder.leftovers() == [], "temporary files left"
    s.salir()


@pytest.mark.parametrize("how", ["aceptar", "cancelar", "esc"])
def test_configuration(how, x_session):
    """Aceptar saves the typed signature in sign.vlr and firma.txt; Cancelar and
    Esc only hide the window, and the next opening reloads the saved text."""
    # ASCII only: xdotool types other characters by remapping a key for a
    # moment, which a busy program may read after the mapping is gone.
    typed = "Ana Nunez"
    typed_block = b"Ana Nunez\r\nCalle 2"
    s = x_session()
    conf = s.open("Configuración", CONF_TITLE)
    s.folder.mark()
    s.desktop.click(conf, *CONF_ESTILO)
    s.desktop.key(conf, "ctrl+a")
    s.desktop.type(conf, typed)
    s.desktop.key(conf, "Return")
    s.desktop.type(conf, "Calle 2")
    if how == "aceptar":
        s.press("Aceptar", CONF_TITLE)
        s.desktop.wait_no_window(CONF_TITLE)
        written = s.folder.wait_rewritten()
        assert s.folder.read("sign.vlr") == typed_block + b"\r\n", "sign.vlr after Aceptar"
        # Accepted without a final line break: the separator follows at once.
        assert written[:len(typed_block) + 2 + len(SEPARATOR)] == typed_block + b"\r\n" + SEPARATOR, \
            "signature block of firma.txt"
        assert written == firma(typed_block, quote_of(written)), "firma.txt after Aceptar"
    else:
        if how == "cancelar":
            s.press("Cancelar", CONF_TITLE)
        else:
            s.desktop.key(conf, "Escape")
        s.desktop.wait_no_window(CONF_TITLE)
        assert s.program.running(), "the program goes on after hiding the window"
        assert s.folder.read("firma.txt") == b"marker\r\n", "firma.txt untouched by " + how
        assert s.folder.read("sign.vlr") == STYLE, "sign.vlr after " + how
        # The edit stays in the box and goes into firma.txt at the next write...
        written = s.siguiente()
        assert written == firma(typed_block, QUOTES[0]), "firma.txt after Siguiente"
        # ...until the next opening reloads the saved text.
        conf = s.open("Configuración", CONF_TITLE)
        s.desktop.key(conf, "Escape")
        s.desktop.wait_no_window(CONF_TITLE)
        written = s.siguiente()
        assert written == firma(STYLE_BLOCK, QUOTES[1]), "firma.txt after reopening"
        assert s.folder.read("sign.vlr") == STYLE, "sign.vlr in the end"
    assert s.folder.leftovers() == [], "temporary files left"
    s.salir()


def test_shift_enter(x_session):
    """Shift+Enter in the signature box breaks the line as Enter does: CR LF in
    sign.vlr and firma.txt."""
    s = x_session()
    conf = s.open("Configuración", CONF_TITLE)
    s.folder.mark()
    s.desktop.click(conf, *CONF_ESTILO)
    s.desktop.key(conf, "ctrl+a")
    s.desktop.type(conf, "Ana")
    s.desktop.key(conf, "shift+Return")
    s.desktop.type(conf, "Sur")
    s.press("Aceptar", CONF_TITLE)
    s.desktop.wait_no_window(CONF_TITLE)
    written = s.folder.wait_rewritten()
    assert s.folder.read("sign.vlr") == b"Ana\r\nSur\r\n", "sign.vlr after Aceptar"
    assert written == firma(b"Ana\r\nSur", quote_of(written)), "firma.txt after Aceptar"
    s.salir()


def test_about(x_session):
    """Acerca de... opens the about window, its Aceptar closes it, and the main
    window goes on working; nothing is written meanwhile."""
    s = x_session()
    s.folder.mark()
    s.press("Acerca de...")
    window = s.desktop.wait_window(ABOUT_TITLE)
    x, y, width, height = s.desktop.client_geometry(window)
    assert (width, height) == (389, 305), "client area of the about window"
    s.press("Aceptar", ABOUT_TITLE)
    s.desktop.wait_no_window(ABOUT_TITLE)
    assert s.folder.read("firma.txt") == b"marker\r\n", "firma.txt while the about window was open"
    written = s.siguiente()
    assert written == firma(STYLE_BLOCK, QUOTES[0]), "firma.txt after Siguiente"
    # A second opening makes the window afresh.
    s.press("Acerca de...")
    s.press("Aceptar", ABOUT_TITLE)
    s.desktop.wait_no_window(ABOUT_TITLE)
    s.salir()


@pytest.mark.parametrize("how", ["salir", "esc", "close"])
def test_ending(how, x_session):
    """Salir, Esc and a close request through the window manager each end the
    process at once with status 0, and nothing is written at the end."""
    # Under Wine the keyboard moves from the configuration window back to the
    # main window only through an activation, which takes a window manager.
    s = x_session(window_manager=(how == "close" or (UNDER_WINE and how == "esc")))
    conf = s.open("Configuración", CONF_TITLE)
    s.desktop.click(conf, *CONF_ESTILO)
    s.desktop.type(conf, "sin guardar")  # an unaccepted edit must not be saved
    s.folder.mark()
    if how == "salir":
        s.press("Salir")
    elif how == "esc":
        s.desktop.key(s.main, "Escape")
    else:
        s.desktop.key(s.main, "alt+F4")  # openbox's close binding sends the request
    assert s.program.wait_exit() == 0, f"exit status after {how}"
    assert s.folder.read("firma.txt") == b"marker\r\n", "firma.txt after the end"
    assert s.folder.read("sign.vlr") == STYLE, "sign.vlr after the end"
    assert s.folder.leftovers() == [], "temporary files left"


START_FAILURES = {
    "no_style": lambda folder: os.remove(folder.file("sign.vlr")),
    "no_library": lambda folder: os.remove(folder.file("biblio.vlr")),
    "empty_library": lambda folder: folder.write("biblio.vlr", b""),
    "library_32768_lines": lambda folder: folder.write("biblio.vlr", b"q\r\n" * 32768),
    "library_a_directory": lambda folder: (os.remove(folder.file("biblio.vlr")),
                                           os.mkdir(folder.file("biblio.vlr"))),
    "style_a_dangling_link": lambda folder: (os.remove(folder.file("sign.vlr")),
                                             os.symlink("gone.vlr", folder.file("sign.vlr"))),
}


@pytest.mark.parametrize("case", list(START_FAILURES))
def test_start_failure(case, x_display):
    """A start-up that cannot read its files shows the error box before any
    other window is ever mapped, writes nothing, and Enter ends it with 1."""
    folder = sample_folder()
    START_FAILURES[case](folder)
    before = folder.snapshot()
    desktop = x_display()
    with MapWatch(desktop) as maps:
        program = desktop.run(folder)
        box = desktop.wait_window(ERROR_TITLE)
        maps.sync()
        assert [window for window, _ in maps.windows()] == [box], "windows ever mapped"
        assert not desktop.windows(MAIN_TITLE), "no main window"
        assert program.running(), "the program waits for the box to be closed"
        desktop.key(box, "Return")
        assert program.wait_exit() == 1, "exit status after the error box"
        maps.sync()
        assert [window for window, _ in maps.windows()] == [box], "windows ever mapped"
    assert folder.snapshot() == before, "the data folder (nothing written)"


def test_timer(x_session):
    """Under a clock sixty times too fast the one-minute timer ticks every
    second: each tick rewrites firma.txt with a new random quote; after the
    interval is set to 3 in the configuration window, every third one does."""
    s = x_session(faketime="+0 x60")
    writes = []

    def record(count, what):
        wait_until(firma_writes(s.folder, writes, count), what, timeout=30 + 2 * count)

    record(5, "five ticks")
    quotes = [quote_of(data) for _, data in writes]
    for data in (data for _, data in writes):
        assert data == firma(STYLE_BLOCK, quote_of(data)), "firma.txt written by a tick"
    assert all(q in QUOTES for q in quotes), f"ticks show library quotes: {quotes}"
    assert all(a != b for a, b in zip(quotes, quotes[1:])), \
        f"interval 1: every tick picks a new quote: {quotes}"

    # Cancelar has the focus at opening; the slider comes next.
    conf = s.open("Configuración", CONF_TITLE)
    s.desktop.key(conf, "Tab", "Right", "Right")
    s.press("Aceptar", CONF_TITLE)
    s.desktop.wait_no_window(CONF_TITLE)
    writes.clear()
    record(10, "ten more writes")
    quotes = [quote_of(data) for _, data in writes]
    changes = [i for i in range(1, len(quotes)) if quotes[i] != quotes[i - 1]]
    gaps = [b - a for a, b in zip(changes, changes[1:])]
    assert len(gaps) >= 2 and all(gap == 3 for gap in gaps), \
        f"interval 3: a new quote on every third tick: {quotes}"
    s.salir()


# XDG_DATA_HOME's last part, as bytes, and a folder a wrong reading of it would name.
DATA_HOMES = {
    "backslash": (b"mis\\datos", b"mis/datos"),
    "ending_in_backslash": (b"fin\\", b"fin"),
    "not_utf8": (b"caf\xe9", "caf\ufffd".encode()),
    "not_utf8_backslash": (b"a\\caf\xe9", "a/caf\ufffd".encode()),
    "quotes": (b"\"ana\" y 'luis'", b"ana"),
    "dollar": (b"$HOME", b"HOME"),
    "newline": (b"una\nlinea", b"una"),
}


@pytest.mark.parametrize("case", list(DATA_HOMES))
def test_data_folder_names(case, x_display, tmp_path):
    """The launcher makes the data folder under an XDG_DATA_HOME whose name
    holds anything a name may hold, and the program writes firma.txt there and
    only there, with a quote of that folder's library, though a decoy folder
    stands where the name could be misread; Salir ends it with 0."""
    launcher = os.path.join(os.path.dirname(os.path.dirname(program_binary())), "frasalinda-launcher")
    if not os.path.exists(launcher):
        pytest.skip(f"no launcher beside the program: {launcher}")
    name, decoy_name = DATA_HOMES[case]
    scratch = os.fsencode(str(tmp_path))
    decoy = os.path.join(scratch, decoy_name, b"frasalinda")
    os.makedirs(decoy)
    with open(os.path.join(decoy, b"biblio.vlr"), "wb") as out:
        out.write(b"Cita del se\xf1uelo\r\n")
    with open(os.path.join(decoy, b"sign.vlr"), "wb") as out:
        out.write(b"Nadie\r\n")
    home = os.path.join(scratch, name)
    data = os.path.join(home, b"frasalinda")
    desktop = x_display()
    program = desktop.run(sample_folder(), launcher, XDG_DATA_HOME=os.fsdecode(home),
                          FRASALINDA_PROGRAM=desktop.reachable(program_binary()))
    firma_path = os.path.join(data, b"firma.txt")
    wait_until(lambda: os.path.exists(firma_path) or not program.running(), "firma.txt in the data folder")
    window = desktop.wait_window(MAIN_TITLE)
    with open(firma_path, "rb") as written, open(os.path.join(data, b"biblio.vlr"), "rb") as library:
        firma_bytes, library_bytes = written.read(), library.read()
    library_quotes = [line_text(line) for line in split_lines(library_bytes) if line != b"-.-"]
    assert line_text(quote_of(firma_bytes)) in library_quotes, "the quote comes from the data folder's library"
    assert sorted(os.listdir(decoy)) == [b"biblio.vlr", b"sign.vlr"], "the decoy folder is left alone"
    desktop.key(window, "Escape")  # Salir
    assert program.wait_exit() == 0, f"exit status after Salir: {program.output()!r}"
    assert sorted(os.listdir(data)) == [b"biblio.vlr", b"firma.txt", b"sign.vlr"], "the data folder"
