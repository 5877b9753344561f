#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a screen reader finds it: its accessible tree read over
AT-SPI from the running binary, in a D-Bus session and accessibility bus of
its own, and its buttons pressed through that tree as Orca would press them.
Controls must carry their Spanish names, and the boxes and the slider the
values the program shows."""

import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (ABOUT_TITLE, BUS_LAUNCHER, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, WAIT, Desktop,
                     Failure, Program, cases, check, check_equal, line_text, program_binary,
                     quote_of, require_screen_reader_tools, run, start, stop, wait_until)
from scenarios import QUOTES, STYLE, sample_folder

CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
BUTTONS = ["Siguiente", "Configuración", "Acerca de...", "Salir"]
NOTICE = "Frasalinda 1.0 © Ve-LoRu\nPrograma de libre distribución."


def as_shown(data):
    """File bytes as a text box shows them (each line UTF-8 or else Windows-1252),
    one "\\n" per line end."""
    return "\n".join(line_text(line) for line in data.split(b"\r\n"))


class Tree:
    """One look at the program's accessible tree."""

    def __init__(self, root):
        self.root = root

    def window(self, name):
        windows = [w for w in (self.root or {}).get("children", []) if w["name"] == name]
        return windows[0] if len(windows) == 1 else None

    @staticmethod
    def descendants(node):
        for child in node["children"]:
            yield child
            yield from Tree.descendants(child)

    def find(self, window, role, name):
        """The one control of this role and name in the window."""
        node = self.window(window)
        check(node is not None, f'one window named "{window}" in the tree')
        found = [n for n in self.descendants(node) if n["role"] == role and n["name"] == name]
        check(len(found) == 1, f'one {role} named "{name}" in "{window}": found {len(found)}\n'
                               f"the window's controls: {self.controls(window)}")
        return found[0]

    def buttons(self, window):
        node = self.window(window) or {"children": []}
        return [n["name"] for n in self.descendants(node) if n["role"] == "push button"]

    def controls(self, window):
        node = self.window(window) or {"children": []}
        return [(n["role"], n["name"]) for n in self.descendants(node) if n["name"]]


class ScreenReaderSession:
    """A desktop with its own D-Bus session and AT-SPI bus, and the program
    started on a sample data folder with its accessibility bridge on."""

    def __enter__(self):
        require_screen_reader_tools()
        self.folder = sample_folder()
        self.desktop = Desktop().__enter__()
        self.processes = []
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start(self):
        read_end, write_end = os.pipe()
        self.processes.append(start(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
            pass_fds=[write_end], env=self.desktop.env(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            address = announced.readline().strip()
        check(address.startswith("unix:"), "dbus-daemon did not announce its address")
        self.env = self.desktop.env(DBUS_SESSION_BUS_ADDRESS=address)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        # Started before the program: Qt looks for the accessibility bus when
        # it starts and then only watches for it.
        self.processes.append(start([BUS_LAUNCHER, "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(self._bus_up, "the accessibility bus")
        self.program = Program(self.desktop, program_binary(), self.folder,
                               DBUS_SESSION_BUS_ADDRESS=address,
                               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.main = self.desktop.wait_window(MAIN_TITLE)

    def _bus_up(self):
        done = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
            env=self.env, capture_output=True, text=True, timeout=WAIT)
        return "boolean true" in done.stdout

    def __exit__(self, *exc):
        if hasattr(self, "program"):
            self.program.stop()
        for process in reversed(self.processes):
            stop(process)
        self.desktop.__exit__()
        self.folder.remove()
        return False

    def client(self, *args):
        done = subprocess.run([sys.executable, CLIENT, *args], env=self.env, capture_output=True,
                              text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Failure(f"atspi_client.py {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def tree(self):
        return Tree(json.loads(self.client("tree")))

    def wait_tree(self, ready, what):
        """The first look at the tree in which ready(tree) holds."""
        def look():
            tree = self.tree()
            try:
                return tree if ready(tree) else None
            except Failure:
                return None
        return wait_until(look, what)

    def press(self, window, button):
        self.client("press", window, button)


def main_window():
    """The four buttons by their captions, the banner, and the quote box by
    its name with the quote as its text, kept up to date when it changes."""
    with ScreenReaderSession() as s:
        tree = s.wait_tree(lambda t: len(t.buttons(MAIN_TITLE)) == 4, "the main window's buttons")
        check_equal(tree.buttons(MAIN_TITLE), BUTTONS, "the main window's buttons, in order")
        tree.find(MAIN_TITLE, "image", "Frasalinda")
        shown = as_shown(quote_of(s.folder.read("firma.txt")))
        check_equal(tree.find(MAIN_TITLE, "text", "Cita")["text"], shown,
                    "the quote box's text, as written to firma.txt")

        # Siguiente pressed through the tree shows line 1, to the screen
        # reader as on the screen.
        s.folder.mark()
        s.press(MAIN_TITLE, "Siguiente")
        check_equal(quote_of(s.folder.wait_rewritten()), QUOTES[0], "the quote after Siguiente")
        s.wait_tree(lambda t: t.find(MAIN_TITLE, "text", "Cita")["text"] == as_shown(QUOTES[0]),
                    "the quote box to read the new quote")
        s.press(MAIN_TITLE, "Salir")
        check_equal(s.program.wait_exit(), 0, "exit status after Salir pressed through the tree")


def configuration():
    """The slider with its caption and its position, the interval box with its
    own name and the number it shows, the signature box with its frame's
    caption and the signature; a slider move shows in both."""
    with ScreenReaderSession() as s:
        s.wait_tree(lambda t: "Configuración" in t.buttons(MAIN_TITLE), "the main window's buttons")
        s.press(MAIN_TITLE, "Configuración")
        conf = s.desktop.wait_window(CONF_TITLE)
        tree = s.wait_tree(lambda t: t.find(CONF_TITLE, "text", "Cambiar estilo de firma:"),
                           "the configuration window's controls")
        check_equal(tree.find(CONF_TITLE, "slider", "Refrescar cita cada:").get("value"), 1.0,
                    "the slider's value")
        check_equal(tree.find(CONF_TITLE, "text", "Minutos").get("text"), "1",
                    "the interval box's text")
        check_equal(tree.find(CONF_TITLE, "text", "Cambiar estilo de firma:").get("text"),
                    as_shown(STYLE), "the signature box's text")

        # Cancelar has the focus at opening; the slider comes next.
        s.desktop.key(conf, "Tab", "Right", "Right")

        def moved(t):
            return (t.find(CONF_TITLE, "slider", "Refrescar cita cada:").get("value") == 3.0 and
                    t.find(CONF_TITLE, "text", "Minutos").get("text") == "3")
        s.wait_tree(moved, "the slider at 3 and the interval box showing 3")
        s.press(CONF_TITLE, "Cancelar")
        s.desktop.wait_no_window(CONF_TITLE)
        check(s.program.running(), "the program goes on after Cancelar")


def about():
    """The about window's picture, its description and notice boxes by their
    names, the notice as its text, and its Aceptar closing it."""
    with ScreenReaderSession() as s:
        s.wait_tree(lambda t: "Acerca de..." in t.buttons(MAIN_TITLE), "the main window's buttons")
        s.press(MAIN_TITLE, "Acerca de...")
        s.desktop.wait_window(ABOUT_TITLE)
        tree = s.wait_tree(lambda t: "Aceptar" in t.buttons(ABOUT_TITLE), "the about window")
        tree.find(ABOUT_TITLE, "image", "Libro abierto con una pluma")
        tree.find(ABOUT_TITLE, "text", "Aviso")
        # The notice goes in once the window is up.
        tree = s.wait_tree(lambda t: t.find(ABOUT_TITLE, "text", "Aviso").get("text") == NOTICE,
                           f"the notice box to read {NOTICE!r}")
        description = tree.find(ABOUT_TITLE, "text", "Descripción").get("text", "")
        check_equal(len(description.split("\n")), 10, f"lines of the description {description!r}")
        s.press(ABOUT_TITLE, "Aceptar")
        s.desktop.wait_no_window(ABOUT_TITLE)
        check(s.program.running(), "the program goes on after the about window closes")


def under_error_box():
    """The error box holds every button, although a screen reader's press gets
    past its modality: Siguiente, Configuración, the configuration window's
    Aceptar and Salir pressed under it change no file, open no second box and
    do not end the program, which ends with status 1 when the box is closed."""
    with ScreenReaderSession() as s:
        s.wait_tree(lambda t: "Configuración" in t.buttons(MAIN_TITLE), "the main window's buttons")
        s.press(MAIN_TITLE, "Configuración")
        conf = s.desktop.wait_window(CONF_TITLE)
        s.wait_tree(lambda t: t.find(CONF_TITLE, "slider", "Refrescar cita cada:"),
                    "the configuration window's controls")
        # A slider move enables Aceptar, which would save both files.
        s.desktop.key(conf, "Tab", "Right")
        s.wait_tree(lambda t: t.find(CONF_TITLE, "text", "Minutos").get("text") == "2",
                    "the interval box showing 2")

        library = s.folder.read("biblio.vlr")
        os.remove(s.folder.file("biblio.vlr"))
        s.press(MAIN_TITLE, "Siguiente")
        wait_until(lambda: s.desktop.windows(ERROR_TITLE), "the error box")
        # Under the box: a press that ran would write firma.txt (the library is
        # back), open a second box (sign.vlr is gone), save sign.vlr or end with 0.
        s.folder.write("biblio.vlr", library)
        os.remove(s.folder.file("sign.vlr"))
        s.folder.mark()
        before = s.folder.snapshot()
        for window, button in [(MAIN_TITLE, "Siguiente"), (MAIN_TITLE, "Configuración"),
                               (CONF_TITLE, "Aceptar"), (MAIN_TITLE, "Salir")]:
            s.press(window, button)
        # A press is a click 100 ms after it is answered; a look at the tree
        # after that is answered only once the program has handled it.
        time.sleep(0.5)
        s.tree()
        check_equal(s.folder.snapshot(), before, "the data folder under the box")
        check_equal(len(s.desktop.windows(ERROR_TITLE)), 1, "error boxes on the screen")
        check(s.program.running(), "the program still waits for the box to be closed")

        s.desktop.key(s.desktop.windows(ERROR_TITLE)[0], "Return")
        check_equal(s.program.wait_exit(), 1, "exit status once the box is closed")
        check_equal(s.folder.snapshot(), before, "the data folder at the end")


CASES = {
    "main_window": main_window,
    "configuration": configuration,
    "about": about,
    "under_error_box": under_error_box,
}


@cases(*CASES)
def screen_reader(case):
    CASES[case]()


SCENARIOS = {"screen_reader": screen_reader}

if __name__ == "__main__":
    sys.exit(run(SCENARIOS))
