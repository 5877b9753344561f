# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program with no display at all (--sin-ventana), as over SSH or
from the user service: the same firma.txt as the window writes for the same
files, the timer under a fast clock, each error on standard error with
status 1, and one program per data folder whichever of the two comes first."""

import os
import shutil
import subprocess
import tempfile

import pytest

from program import (MAIN_TITLE, WAIT, Desktop, DataFolder, firma, firma_writes, program_binary, quote_of,
                     wait_until, written_quote, written_style)
from samples import SALIR, sample_folder

WINDOWLESS = "--sin-ventana"


class NoDisplay(Desktop):
    """No display server and no compositor: nothing that names one reaches
    the program. A home of its own, so that its pick cycle starts afresh."""

    name = "no display"

    def __init__(self):
        super().__init__()
        self.home = tempfile.mkdtemp(prefix="frasalinda-e2e-home-")
        os.chmod(self.home, 0o700)

    def _start(self):
        pass

    def _remove(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def env(self, **extra):
        env = self.clean_env(HOME=self.home, XDG_RUNTIME_DIR=self.home,
                             XDG_STATE_HOME=os.path.join(self.home, ".local", "state"))
        env.update(extra)
        return env


@pytest.fixture
def no_display(stack):
    return lambda: stack.enter_context(NoDisplay())


def writes_of(program, folder, count, timeout=60):
    """The first count firma.txt the program writes, oldest first."""
    writes = []
    wait_until(firma_writes(folder, writes, count), f"{count} writes of firma.txt", timeout)
    assert program.running(), f"the program runs on: {program.output()}"
    return [data for _, data in writes[:count]]


# Lines a text box breaks, a byte-order mark, no final line end, Windows-1252.
ODD_STYLE = "\ufeffAna\u2028Pérez\r\nCalle\u00a0Mayor\r\n".encode("utf-8")
ODD_QUOTES = ["Uno\u2029dos".encode("utf-8"), "Año nuevo".encode("cp1252"),
              "tres\ufdd0cuatro\u00a0".encode("utf-8"), b"\tfin"]


def distinct_writes(program, folder, count, timeout=60):
    """firma.txt as the program writes it until count different ones came: a
    cycle of count quotes shows each once, whatever write the fast clock lets
    a poll miss."""
    seen = set()

    def enough():
        try:
            seen.add(folder.read("firma.txt"))
        except FileNotFoundError:
            pass
        return len(seen) >= count
    wait_until(enough, f"{count} different firma.txt", timeout)
    assert program.running(), f"the program runs on: {program.output()}"
    return seen


@pytest.mark.parametrize("case", ["sample", "odd_lines"])
def test_headless_firma(case, x_display, no_display):
    """Every quote of the library picked under a fast clock, once in a window
    under Xvfb and once with no display: the same firma.txt for every quote,
    byte for byte."""
    folder = sample_folder()
    if case == "odd_lines":
        folder.write("sign.vlr", ODD_STYLE)
        folder.write("biblio.vlr", b"\r\n".join(ODD_QUOTES))
    lines = folder.read("biblio.vlr").replace(b"-.-\r\n", b"").split(b"\r\n")
    quotes = [line for line in lines if line]
    screen = x_display()
    window = screen.run(folder, faketime="+0 x60")
    in_window = distinct_writes(window, folder, len(quotes))
    screen.click(screen.wait_window(MAIN_TITLE), *SALIR)
    assert window.wait_exit() == 0, "exit status after Salir"
    os.remove(folder.file("firma.txt"))
    alone = no_display().run(folder, faketime="+0 x60", args=[WINDOWLESS])
    without = distinct_writes(alone, folder, len(quotes))
    assert without == in_window, "firma.txt without a window and in one"
    style = folder.read("sign.vlr").removeprefix(b"\xef\xbb\xbf")  # a byte-order mark is no text
    expected = {firma(written_style(style), written_quote(q)) for q in quotes}
    assert without == expected, "every quote, as firma.txt must hold it"


@pytest.mark.parametrize("interval", [1, 2, 3])
def test_headless_timer(interval, no_display):
    """Under a clock sixty times too fast, --intervalo N: firma.txt every
    minute, a new quote every N-th. Counted between the picks, so that a
    first tick that comes on the heels of the start-up's write (the fast
    clock runs during start-up too) cannot shift the count."""
    folder = DataFolder()
    folder.write("sign.vlr", b"Ana\r\n")
    folder.write("biblio.vlr", b"".join(b"Cita %d\r\n" % n for n in range(10)))
    program = no_display().run(folder, faketime="+0 x60", args=[WINDOWLESS, f"--intervalo={interval}"])
    writes = 3 * interval + 2
    picks = [quote_of(data) for data in writes_of(program, folder, writes)]
    changed = [tick for tick in range(1, writes) if picks[tick] != picks[tick - 1]]
    assert len(changed) >= 2 and changed[0] <= interval, f"the writes that picked: {picks}"
    gaps = {later - earlier for earlier, later in zip(changed, changed[1:])}
    assert gaps == {interval}, f"a pick every {interval} writes: {picks}"


def too_long(folder):
    folder.write("sign.vlr", b"x\r\n" * 32768)


def read_only_firma(folder):
    folder.write("firma.txt", b"old\r\n")
    os.chmod(folder.file("firma.txt"), 0o444)


START_UP_ERRORS = {
    # case: (what the folder lacks or holds, status, standard error)
    "style_missing": (lambda f: os.remove(f.file("sign.vlr")), 1,
                      "frasalinda: error 53: No se ha encontrado el archivo.\n"),
    "library_missing": (lambda f: os.remove(f.file("biblio.vlr")), 1,
                        "frasalinda: error 53: No se ha encontrado el archivo.\n"),
    "library_empty": (lambda f: f.write("biblio.vlr", b""), 1,
                      "frasalinda: error 62: Error en el archivo, se ha sobrepasado el final.\n"),
    "firma_read_only": (read_only_firma, 1,
                        "frasalinda: error 70: Permiso denegado.\n"
                        "Verifique que el disco no este protegido contra escritura.\n"),
    "style_too_long": (too_long, 1, "frasalinda: error 6: Por favor comunique a Ve-LoRu que ha "
                                    "ocurrido el error numero: 6\n"),
    "interval_zero": (lambda f: None, 2, 'frasalinda: --intervalo takes a whole number of minutes '
                                         'from 1 to 28, not "0"\n'),
}


@pytest.mark.parametrize("case", list(START_UP_ERRORS))
def test_headless_start_up_error(case, no_display):
    """An error at start-up: its Spanish message with its number on standard
    error, nothing on standard output, status 1; firma.txt not written."""
    prepare, status, message = START_UP_ERRORS[case]
    folder = sample_folder()
    prepare(folder)
    before = folder.snapshot()
    desktop = no_display()
    args = [WINDOWLESS] + (["--intervalo=0"] if case == "interval_zero" else [])
    done = subprocess.run([program_binary()] + args, cwd=folder.path,
                          env=desktop.env(), capture_output=True, timeout=WAIT)
    assert done.returncode == status, f"exit status: {done.stderr!r}"
    assert done.stderr.decode("utf-8") == message, "standard error"
    assert done.stdout == b"", "standard output"
    assert folder.snapshot() == before, "the data folder"


def test_headless_library_deleted(no_display):
    """The library deleted while the program runs: firma.txt goes on being
    written until the next pick, which ends the program with error 53."""
    folder = sample_folder()
    program = no_display().run(folder, faketime="+0 x60", args=[WINDOWLESS, "--intervalo=3"])
    writes_of(program, folder, 2)
    os.remove(folder.file("biblio.vlr"))
    assert program.wait_exit() == 1, "exit status"
    assert program.output().endswith("frasalinda: error 53: No se ha encontrado el archivo.\n"), \
        program.output()


@pytest.mark.parametrize("first,second", [("windowless", "windowless"), ("window", "windowless"),
                                          ("windowless", "window")])
def test_headless_one_per_folder(first, second, x_display, no_display):
    """One program per data folder with or without a window, either first: the
    later start says which runs there, writes nothing and ends with status 0;
    the first runs on."""
    folder = sample_folder()
    screen, nothing = x_display(), no_display()

    def start(kind):
        if kind == "window":
            return screen.run(folder)
        return nothing.run(folder, args=[WINDOWLESS])
    running = start(first)
    if first == "window":
        screen.wait_window(MAIN_TITLE)
    else:
        wait_until(lambda: os.path.exists(folder.file("firma.txt")), "firma.txt")
    folder.mark()  # the first writes again only a minute later
    later = start(second)
    assert later.wait_exit() == 0, f"exit status of the later start: {later.output()}"
    said = {"window": "; it runs without a window"}.get(
        second, ", in a window" if first == "window" else ", without a window")
    assert f"frasalinda: already running in {folder.path}{said}\n" in later.output(), later.output()
    assert folder.read("firma.txt") == b"marker\r\n", "the later start wrote nothing"
    assert running.running(), "the first runs on"
    if first == "windowless":
        assert not screen.windows(MAIN_TITLE), "no window came up"


class _NamedFolder:
    """A data folder whose name is bytes that are no UTF-8, the sample files in it."""

    def __init__(self, parent, name):
        self.path = os.fsdecode(os.path.join(os.fsencode(parent.path), name))
        os.mkdir(self.path)
        for file in ("biblio.vlr", "sign.vlr"):
            shutil.copy(parent.file(file), os.path.join(self.path, file))

    def file(self, name):
        return os.path.join(self.path, name)


def test_headless_folder_name_not_utf8(no_display):
    """A data folder named caf\\xE9: the program works in it, and a later start
    there names it with that byte escaped, as it is, not as U+FFFD."""
    folder = _NamedFolder(sample_folder(), b"caf\xe9")
    nothing = no_display()
    running = nothing.run(folder, args=[WINDOWLESS])
    wait_until(lambda: os.path.exists(folder.file("firma.txt")) or not running.running(), "firma.txt")
    assert running.running(), f"the program runs in the folder: {running.output()}"
    later = nothing.run(folder, args=[WINDOWLESS])
    assert later.wait_exit() == 0, f"exit status of the later start: {later.output()}"
    shown = folder.path[:-len("caf\udce9")] + "caf\\xE9"
    assert f"frasalinda: already running in {shown}, without a window\n" in later.output(), later.output()
