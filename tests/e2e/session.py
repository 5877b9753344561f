# SPDX-License-Identifier: GPL-3.0-or-later
"""The one shape of a scenario: the program on a desktop, on a data folder
(the sample one unless given), waited for until it can be driven; its buttons
pressed through an input back end; Salir at the end.

    s = Session(desktop, Xdotool())                      the mouse on an X display
    s = Session(desktop, Atspi(), reader)                 a screen reader, any desktop
    s = Session(desktop, XembedTray(), reader)            the icon in an X11 tray
    s = Session(sway_desktop, StatusNotifier(), reader)   the item in waybar's tray
    s.siguiente(); s.press("Aceptar", CONF_TITLE); s.salir()

Every back end is an Input: prepare() before the program starts (a panel it
needs), ready() until the program can be driven, press(window, button); and
verbs of its own (s.via.icon(), s.via.item(), ...). The desktop (program.Desktop)
says which windows are up; the screen reader (screenreader.ScreenReaderBus),
when given, listens on every program the session starts.
"""

from program import MAIN_TITLE
from samples import sample_folder


class Input:
    """How a session drives the program. Bound to one session (self.session)."""

    session = None

    def prepare(self):
        """Before the program starts: what must be up for it to find."""

    def ready(self):
        """Waits until the program can be driven; its main window as the
        desktop names it, or None where the desktop has no view of its own."""
        return self.session.desktop.window_up(self.session.program)

    def press(self, window, button):
        raise NotImplementedError


class Session:
    """The program on a desktop, driven through via (an Input), with a
    screen reader's buses when reader is given."""

    def __init__(self, desktop, via, reader=None, folder=None, faketime=None, args=(), env=None):
        self.desktop, self.via, self.reader, self.faketime = desktop, via, reader, faketime
        via.session = self
        via.prepare()
        self.folder = folder or sample_folder()
        self.program = self.start(self.folder, args=args, **(env or {}))
        self.main = via.ready()

    def start(self, folder, args=(), **env):
        """A program like this session's (the same clock, the same screen
        reader) on another folder or the same one; not waited for."""
        self.desktop.give(folder)
        reader_env = self.reader.program_env() if self.reader else {}
        return self.desktop.run(folder, faketime=self.faketime, args=args, **reader_env, **env)

    def beside(self):
        """A second session on the same desktop with a back end of the same
        kind, on a sample folder of its own."""
        return Session(self.desktop, type(self.via)(), self.reader, faketime=self.faketime)

    def press(self, button, window=MAIN_TITLE):
        self.via.press(window, button)

    def open(self, button, title):
        """Presses a button that opens a window; that window, as the desktop names it."""
        self.press(button)
        return self.desktop.window_up(self.program, title)

    def siguiente(self, press=None):
        """Siguiente pressed (by press() when given, else through the back
        end); the firma.txt it wrote."""
        self.folder.mark()
        if press:
            press()
        else:
            self.press("Siguiente")
        return self.folder.wait_rewritten()

    def salir(self, nothing_written=False):
        """Salir pressed: the program ends with 0; with nothing_written, and
        leaves firma.txt as it was (no clock ticks meanwhile)."""
        if nothing_written:
            self.folder.mark()
        self.press("Salir")
        assert self.program.wait_exit() == 0, "exit status after Salir"
        if nothing_written:
            assert self.folder.read("firma.txt") == b"marker\r\n", "firma.txt after the end"
