# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a companion that runs all day, through the real binary: the
random quotes of a day (every quote once before any comes again), one program
per data folder, and an error box that holds the clock while it is open."""

import hashlib
import os
import signal
import time

import pytest

from program import CONF_TITLE, ERROR_TITLE, MAIN_TITLE, Failure, firma, quote_of, wait_until
from samples import CONF_ACEPTAR, CONFIGURACION, SALIR, SIGUIENTE, STYLE_BLOCK, sample_folder
from xdisplay import MapWatch


SIX = ["Quien bien te quiere te hará llorar.", "Agua que no has de beber, déjala correr.",
       "Más vale tarde que nunca.", "El saber no ocupa lugar.",
       "A falta de pan, buenas son tortas.", "Cada maestrillo tiene su librillo."]
SIX_BYTES = [q.encode("cp1252") for q in SIX]  # the library as made on Windows
SIX_WRITTEN = [q.encode("utf-8") for q in SIX]  # the quotes as firma.txt holds them


def record_writes(folder, count, timeout):
    """Every firma.txt the program writes, in order, from before the first one:
    each write replaces the file, so a new inode or time stamp is a new write."""
    path = folder.file("firma.txt")
    writes, last = [], None
    deadline = time.monotonic() + timeout
    while len(writes) < count:
        if time.monotonic() > deadline:
            raise Failure(f"{len(writes)} writes of firma.txt in {timeout} s, not {count}: "
                          f"{[quote_of(data) for data in writes]}")
        try:
            info = os.stat(path)
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            time.sleep(0.01)
            continue
        stamp = (info.st_ino, info.st_mtime_ns)
        if stamp != last:
            last = stamp
            writes.append(data)
        time.sleep(0.01)
    return writes


def test_cycle(x_display):
    """Under a clock thirty times too fast, a minute every two seconds: the
    start-up quote and eleven ticks make two full cycles of a six-quote library
    (with a "-.-" among them), each showing every quote once, and the second
    does not begin with the quote the first ended on."""
    folder = sample_folder()
    library = SIX_BYTES[:3] + [b"-.-"] + SIX_BYTES[3:]
    folder.write("biblio.vlr", b"\r\n".join(library) + b"\r\n")
    desktop = x_display()
    program = desktop.run(folder, faketime="+0 x30")
    writes = record_writes(folder, 12, timeout=90)
    picks = [quote_of(data) for data in writes]
    for data in writes:
        assert data == firma(STYLE_BLOCK, quote_of(data)), "firma.txt written by a pick"
    first, second = picks[:6], picks[6:]
    assert sorted(first) == sorted(SIX_WRITTEN), "first cycle: every quote once"
    assert sorted(second) == sorted(SIX_WRITTEN), "second cycle: every quote once"
    assert second[0] != first[-1], f"the second cycle begins with a new quote: {picks}"
    assert program.running(), "the program runs on"


def test_restart(x_display):
    """The cycle across a restart of the real program: five random quotes of a
    six-quote library under the fast clock, Salir, a second run in the same
    folder that starts with the sixth and goes on to a whole new cycle. What
    it keeps is one small file in the state folder, none in the data folder."""
    folder = sample_folder()
    library = SIX_BYTES[:3] + [b"-.-"] + SIX_BYTES[3:]
    folder.write("biblio.vlr", b"\r\n".join(library) + b"\r\n")
    desktop = x_display()
    state = os.path.join(desktop.home, ".local", "state", "frasalinda")
    first = desktop.run(folder, faketime="+0 x30")
    writes = record_writes(folder, 5, timeout=60)
    desktop.click(desktop.wait_window(MAIN_TITLE), *SALIR)
    assert first.wait_exit() == 0, "exit status after Salir"
    last = folder.read("firma.txt")
    if last != writes[-1]:  # a tick came before Salir
        writes.append(last)
    picks = [quote_of(data) for data in writes]
    files = os.listdir(state)
    assert len(files) == 1, f"one state file: {files}"
    shown = len(picks) if len(picks) <= 6 else len(picks) - 6
    # The header, a hash per quote shown in this cycle, the checksum.
    assert os.path.getsize(os.path.join(state, files[0])) == 52 + 8 * shown, "the state file's size"
    assert sorted(os.listdir(folder.path)) == ["biblio.vlr", "firma.txt", "sign.vlr"], \
        "the data folder after the first run"

    os.remove(folder.file("firma.txt"))
    second = desktop.run(folder, faketime="+0 x30")
    picks += [quote_of(data) for data in record_writes(folder, 12 - len(picks), timeout=60)]
    assert second.running(), "the second run runs on"
    first_cycle, second_cycle = picks[:6], picks[6:12]
    assert sorted(first_cycle) == sorted(SIX_WRITTEN), \
        f"the first cycle, across the restart: every quote once: {picks}"
    assert sorted(second_cycle) == sorted(SIX_WRITTEN), f"the second cycle: every quote once: {picks}"
    assert second_cycle[0] != first_cycle[-1], f"the second cycle begins with a new quote: {picks}"
    assert os.listdir(state) == files, "the same state file"


def _state_name(folder):
    """The state file of a data folder: named after the folder's real path."""
    key = hashlib.sha256(os.path.realpath(folder.path).encode()).digest()[:16]
    return "cycle-" + key.hex()


@pytest.mark.parametrize("case", ["damaged", "foreign", "unwritable"])
def test_bad_state(case, x_display):
    """A state file that is damaged or another folder's, or a state folder the
    program cannot write (a file in its place): the program starts as ever,
    shows no box and runs on; a bad file is replaced by a whole one of this
    folder, and the other folder's own file is left alone."""
    folder, other = sample_folder(), sample_folder()
    desktop = x_display()
    state_home = os.path.join(desktop.home, ".local", "state")
    state = os.path.join(state_home, "frasalinda")
    os.makedirs(state_home)
    if case == "unwritable":
        with open(state, "wb") as f:
            f.write(b"not a folder")
    else:
        # The other folder's run leaves its own, whole file.
        first = desktop.run(other)
        main = desktop.wait_window(MAIN_TITLE)
        desktop.click(main, *SALIR)
        assert first.wait_exit() == 0, "exit status of the other folder's run"
        others = os.path.join(state, _state_name(other))
        whole = open(others, "rb").read()
        with open(os.path.join(state, _state_name(folder)), "wb") as f:
            f.write(whole[:-9] + b"x" if case == "damaged" else whole)
        desktop.wait_no_window(MAIN_TITLE)
    program = desktop.run(folder)
    main = desktop.wait_window(MAIN_TITLE)
    wait_until(lambda: os.path.exists(folder.file("firma.txt")), "firma.txt")
    time.sleep(1)
    assert program.running(), "the program runs on"
    assert not desktop.windows(ERROR_TITLE), "no error box"
    if case == "unwritable":
        assert open(state, "rb").read() == b"not a folder", "the file in the way"
    else:
        mine = open(os.path.join(state, _state_name(folder)), "rb").read()
        assert mine.startswith(b"FRLCYCLE") and len(mine) == 52 + 8, \
            f"the state file rewritten whole, one quote shown: {len(mine)} bytes"
        assert open(others, "rb").read() == whole, "the other folder's state file"
    assert sorted(os.listdir(folder.path)) == ["biblio.vlr", "firma.txt", "sign.vlr"], "the data folder"
    desktop.click(main, *SALIR)
    assert program.wait_exit() == 0, "exit status after Salir"


def _library_missing(folder):
    os.remove(folder.file("biblio.vlr"))


@pytest.mark.parametrize("when", ["at_start_up", "at_siguiente"])
def test_error_box(when, x_display):
    """The library missing at start-up, or when Siguiente is pressed: one error
    box, and while it is open for an hour under a fast clock (the library
    coming back half way) no second box and no write of firma.txt; Enter ends
    the program with 1."""
    folder = sample_folder()
    library = folder.read("biblio.vlr")
    if when == "at_start_up":
        _library_missing(folder)
    desktop = x_display()
    with MapWatch(desktop) as maps:
        # A minute every tenth of a second.
        program = desktop.run(folder, faketime="+0 x600")
        others = []
        if when == "at_siguiente":
            main = desktop.wait_window(MAIN_TITLE)
            # A pick every 28 minutes, so that the box comes from Siguiente
            # and not from a tick; ticks go on counting while it is open.
            desktop.click(main, *CONFIGURACION)
            conf = desktop.wait_window(CONF_TITLE)
            desktop.key(conf, "Tab", "End")  # Cancelar has the focus; the slider is next
            desktop.click(conf, *CONF_ACEPTAR)
            desktop.wait_no_window(CONF_TITLE)
            _library_missing(folder)
            desktop.click(main, *SIGUIENTE)
            others = [main, conf]
        box = desktop.wait_window(ERROR_TITLE)
        before = folder.snapshot()
        time.sleep(3)
        folder.write("biblio.vlr", library)
        before["biblio.vlr"] = folder.snapshot()["biblio.vlr"]
        time.sleep(3)
        maps.sync()
        assert [w for w, _ in maps.windows()] == others + [box], "windows ever mapped"
        assert folder.snapshot() == before, "the data folder while the box was open"
        if when == "at_start_up":
            assert "firma.txt" not in before, "no firma.txt after a failed start-up"
        assert program.running(), "the program waits for the box to be closed"
        desktop.key(box, "Return")
        assert program.wait_exit() == 1, "exit status after the error box"
        assert folder.snapshot() == before, "the data folder after the end"


class _At:
    """A data folder seen through another path (a symbolic link to it)."""

    def __init__(self, path):
        self.path = path


def _main_window_of(desktop, program):
    def found():
        for window in desktop.windows(MAIN_TITLE):
            pid = desktop.tool("xprop", "-id", str(window), "_NET_WM_PID", check_status=False)
            if pid.strip().endswith("= " + str(program.process.pid)):
                return window
        return None
    return desktop.wait_shown(found, "the program's main window")


def _stacking(desktop):
    """Client windows bottom to top, as the window manager stacks them."""
    out = desktop.tool("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()]


def _active(desktop):
    out = desktop.tool("xprop", "-root", "_NET_ACTIVE_WINDOW")
    return int(out.split("#", 1)[1].split()[0], 16)


STARTUP_ID = "e2e-host-42-frasalinda_TIME1234"


@pytest.mark.parametrize("case", ["minimised", "covered", "startup_id", "other_folder", "after_sigkill"])
def test_second_start(case, x_display):
    """A second start in the same data folder (by its own path or through a
    link) ends at once with status 0, writes nothing and brings the running
    program's main window to the front, restored when minimised and above a
    window that covered it, and says so; with a startup notification id the
    running program ends that start's launch feedback; starts in other
    folders run side by side; a program killed with SIGKILL leaves the folder
    free for the next start."""
    desktop = x_display(window_manager=True)
    folder = sample_folder()
    first = desktop.run(folder)
    main = _main_window_of(desktop, first)
    if case == "minimised":
        # Wayland's client library is for asking for attention on Wayland:
        # opened there when needed, never at a start on X11.
        with open(f"/proc/{first.process.pid}/maps", encoding="utf-8") as maps:
            assert "libwayland-client" not in maps.read(), "Wayland's library mapped on X11"

    if case == "after_sigkill":
        first.process.send_signal(signal.SIGKILL)
        first.wait_exit()
        folder.mark()
        following = desktop.run(folder)
        _main_window_of(desktop, following)
        folder.wait_rewritten()
        assert following.running(), "the start after the killed program runs"
        return

    other = sample_folder()
    beside = desktop.run(other)
    covering = _main_window_of(desktop, beside)
    assert first.running() and beside.running(), "programs in two folders run side by side"
    if case == "other_folder":
        assert sorted(desktop.windows(MAIN_TITLE)) == sorted([main, covering]), \
            "main windows of the two programs"
        return

    if case == "minimised":
        desktop.tool("xdotool", "windowminimize", "--sync", str(main))
        assert main not in desktop.windows(MAIN_TITLE), "the first window is minimised"
    else:
        # The window of the other folder's program opens over the first one.
        stack = _stacking(desktop)
        assert stack.index(covering) > stack.index(main), f"covered first: {stack}"
    folder.mark()
    link = os.path.join(other.path, "link-to-first")
    os.symlink(folder.path, link)
    with MapWatch(desktop) as watch:
        env = {"DESKTOP_STARTUP_ID": STARTUP_ID} if case == "startup_id" else {}
        second = desktop.run(_At(link), **env)
        assert second.wait_exit() == 0, "exit status of the second start"
        watch.sync()
        # "remove: ID=..." and its NUL, twenty bytes a message.
        length = len(f'remove: ID="{STARTUP_ID}"') + 1
        expected = (["_NET_STARTUP_INFO_BEGIN"] + ["_NET_STARTUP_INFO"] * ((length - 1) // 20)
                    if case == "startup_id" else [])
        assert [m for m in watch.messages if m.startswith("_NET_STARTUP_INFO")] == expected, \
            "startup notification messages on the root window"
    assert second.output().rstrip().endswith("its window was brought to the front"), \
        f"the second start says the window came to the front: {second.output()!r}"
    wait_until(lambda: main in desktop.windows(MAIN_TITLE), "the first window on show")
    wait_until(lambda: _stacking(desktop)[-1] == main, "the first window on top")
    wait_until(lambda: _active(desktop) == main, "the first window active")
    assert first.running() and beside.running(), "both earlier programs run on"
    assert sorted(desktop.windows(MAIN_TITLE)) == sorted([main, covering]), \
        "main windows after the second start"
    assert folder.read("firma.txt") == b"marker\r\n", "firma.txt after the second start"
    assert sorted(os.listdir(folder.path)) == ["biblio.vlr", "firma.txt", "sign.vlr"], \
        "files in the data folder"
