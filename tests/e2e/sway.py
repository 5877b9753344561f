#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a real Wayland compositor: sway, headless, with no X server
at all. The program runs natively (xdg_shell), as an unprivileged user made
for the test, and is driven through its accessible tree as a screen reader
drives it; sway's own view (swaymsg) says which window has the focus and
which is urgent, and grim takes what sway draws."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (ABOUT_TITLE, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, WAIT, Program, Skip, cases, check, check_equal, firma, firma_writes, line_text, program_binary,
                     quote_of, run, wait_until)
from legacy_scenarios import QUOTES, STYLE, STYLE_BLOCK, sample_folder
from wayland import APP_ID, AccessibleSession, Sway, give

BUTTONS = ["Siguiente", "Configuración", "Acerca de...", "Salir"]


def as_shown(data):
    return "\n".join(line_text(line) for line in data.split(b"\r\n"))


def buttons(tree, window):
    def walk(node):
        for child in node["children"]:
            yield child
            yield from walk(child)
    windows = [w for w in (tree or {}).get("children", []) if w["name"] == window]
    return [n["name"] for w in windows for n in walk(w) if n["role"] == "push button"]


def control(tree, window, role, name):
    def walk(node):
        for child in node["children"]:
            yield child
            yield from walk(child)
    windows = [w for w in (tree or {}).get("children", []) if w["name"] == window]
    found = [n for w in windows for n in walk(w) if n["role"] == role and n["name"] == name]
    check(len(found) == 1, f'one {role} named "{name}" in "{window}": found {len(found)}')
    return found[0]


class Session:
    """sway, the accessibility bus, and the program on a data folder of the
    test user, its main window up."""

    def __init__(self, folder=None, on_activation="urgent", faketime=None):
        self.folder = folder
        self.on_activation = on_activation
        self.faketime = faketime

    def __enter__(self):
        self.sway = Sway(self.on_activation).__enter__()
        try:
            self.a11y = AccessibleSession(self.sway).__enter__()
            self.folder = self.folder or sample_folder()
            give(self.folder, self.sway.user)
            self.program = self.start(self.folder)
            self.main = self.sway.wait_view(MAIN_TITLE, self.program.process.pid)
            self.wait_buttons(MAIN_TITLE, 4)
        except BaseException as error:
            self.__exit__(type(error), error, None)
            raise
        return self

    def start(self, folder, **env):
        return Program(self.sway, self.sway.reachable(program_binary()), folder, faketime=self.faketime,
                       **self.a11y.program_env(), **env)

    def __exit__(self, *exc):
        if hasattr(self, "program"):
            self.program.stop()
        if hasattr(self, "a11y"):
            self.a11y.__exit__()
        self.sway.__exit__(*exc)
        return False

    def wait_buttons(self, window, count):
        return wait_until(lambda: len(buttons(self.a11y.tree(), window)) == count,
                          f'the buttons of "{window}" in the accessible tree')

    def press(self, window, button):
        self.wait_buttons(window, len(buttons(self.a11y.tree(), window)) or 1)
        self.a11y.press(window, button)

    def siguiente(self):
        self.folder.mark()
        self.press(MAIN_TITLE, "Siguiente")
        return self.folder.wait_rewritten()

    def salir(self):
        self.press(MAIN_TITLE, "Salir")
        check_equal(self.program.wait_exit(), 0, "exit status after Salir")


def main_window():
    """Native on Wayland, the main window floats at its designed size, shows
    the banner, the four buttons and the quote that firma.txt holds."""
    with Session() as s:
        view = s.main
        check_equal((view["shell"], view["app_id"]), ("xdg_shell", APP_ID), "shell and app id")
        check_equal(view["type"], "floating_con", "a fixed-size window floats")
        inner = view["window_rect"]
        check_equal((inner["width"], inner["height"]), (369, 147), "the main window's size")
        check(view["focused"], "a new window gets the focus")

        written = s.folder.read("firma.txt")
        check(quote_of(written) in QUOTES, f"start-up quote is a library quote: {quote_of(written)!r}")
        check_equal(written, firma(STYLE_BLOCK, quote_of(written)), "firma.txt after start-up")
        tree = s.a11y.tree()
        check_equal(buttons(tree, MAIN_TITLE), BUTTONS, "the main window's buttons, in order")
        check_equal(control(tree, MAIN_TITLE, "text", "Cita").get("text"), as_shown(quote_of(written)),
                    "the quote box shows the quote of firma.txt")

        # What sway draws: the window at its size, the banner and the buttons on it.
        shot = os.path.join(s.sway.runtime, "main.png")
        s.sway.screenshot(view, shot)
        size, colours = subprocess.run(["identify", "-format", "%wx%h %k", shot], capture_output=True,
                                       text=True, timeout=WAIT, check=True).stdout.split()
        check_equal(size, "369x147", "the screenshot's size")
        check(int(colours) > 200, f"the window is drawn (colours in the screenshot: {colours})")
        s.salir()


def timer():
    """Under a clock sixty times too fast the one-minute timer ticks every
    second: every tick rewrites firma.txt, with a new random quote each time."""
    with Session(faketime="+0 x60") as s:
        writes = []
        wait_until(firma_writes(s.folder, writes, 5), "five writes of firma.txt", timeout=40)
        quotes = [quote_of(data) for _, data in writes]
        for _, data in writes:
            check_equal(data, firma(STYLE_BLOCK, quote_of(data)), "firma.txt written by a tick")
        check(all(q in QUOTES for q in quotes), f"ticks show library quotes: {quotes}")
        check(all(a != b for a, b in zip(quotes, quotes[1:])), f"every tick a new quote: {quotes}")
        s.salir()


def siguiente():
    """Siguiente steps from line 1 of the library and rewrites firma.txt."""
    with Session() as s:
        for number, quote in enumerate(QUOTES[:3] + [QUOTES[0]], 1):
            check_equal(s.siguiente(), firma(STYLE_BLOCK, quote), f"firma.txt after Siguiente #{number}")
        s.salir()


def configuration():
    """Configuración opens its window; a new signature and Aceptar save it in
    sign.vlr and firma.txt and hide the window."""
    with Session() as s:
        s.press(MAIN_TITLE, "Configuración")
        conf = s.sway.wait_view(CONF_TITLE)
        check_equal(conf["type"], "floating_con", "the configuration window floats")
        s.wait_buttons(CONF_TITLE, 2)
        box = "Cambiar estilo de firma:"
        check_equal(control(s.a11y.tree(), CONF_TITLE, "text", box).get("text"), as_shown(STYLE),
                    "the signature box holds sign.vlr")
        s.a11y.set_text(CONF_TITLE, box, "Ana Núñez\nCalle 2")
        s.folder.mark()
        s.press(CONF_TITLE, "Aceptar")
        s.sway.wait_no_view(CONF_TITLE)
        written = s.folder.wait_rewritten()
        check_equal(s.folder.read("sign.vlr"), "Ana Núñez\r\nCalle 2\r\n".encode(), "sign.vlr after Aceptar")
        check_equal(written, firma("Ana Núñez\r\nCalle 2".encode(), quote_of(written)),
                    "firma.txt after Aceptar")
        s.salir()


def about():
    """Acerca de... opens the about window at its size; its Aceptar closes it
    and the program goes on."""
    with Session() as s:
        s.press(MAIN_TITLE, "Acerca de...")
        view = s.sway.wait_view(ABOUT_TITLE)
        inner = view["window_rect"]
        check_equal((inner["width"], inner["height"]), (389, 305), "the about window's size")
        s.wait_buttons(ABOUT_TITLE, 1)
        s.press(ABOUT_TITLE, "Aceptar")
        s.sway.wait_no_view(ABOUT_TITLE)
        check(s.program.running(), "the program goes on after the about window closes")
        check_equal(s.siguiente(), firma(STYLE_BLOCK, QUOTES[0]), "firma.txt after Siguiente")
        s.salir()


def error_box():
    """A missing library: one error box and no other window, nothing written,
    and the program ends with status 1 once the box is closed."""
    folder = sample_folder()
    os.remove(folder.file("biblio.vlr"))
    before = folder.snapshot()
    with Sway() as sway, AccessibleSession(sway) as a11y:
        give(folder, sway.user)
        program = Program(sway, sway.reachable(program_binary()), folder, **a11y.program_env())
        box = sway.wait_view(ERROR_TITLE, program.process.pid)
        wait_until(lambda: buttons(a11y.tree(), ERROR_TITLE), "the error box's button")
        check_equal([v["name"] for v in sway.views()], [ERROR_TITLE], "the windows on the screen")
        check(box["focused"], "the error box has the focus")
        check(program.running(), "the program waits for the box to be closed")
        a11y.press(ERROR_TITLE, buttons(a11y.tree(), ERROR_TITLE)[0])
        check_equal(program.wait_exit(), 1, "exit status after the error box")
        check_equal(sway.views(), [], "windows after the box")
    check_equal(folder.snapshot(), before, "the data folder (nothing written)")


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


@cases(*SECOND_STARTS)
def second_start(case):
    """A second start in the same folder, while another program's window has
    the focus, hands over its launch token; the first window takes the focus
    with it when the compositor agrees, else asks for attention; the second
    start says which, ends with status 0 and writes nothing."""
    on_activation, with_token, how, focused, urgent, said = SECOND_STARTS[case]
    with Session(on_activation=on_activation) as s:
        if how == "launcher":
            launcher = os.path.join(os.path.dirname(os.path.dirname(program_binary())),
                                    "frasalinda-launcher")
            if not os.path.exists(launcher):
                raise Skip(f"no launcher beside the program: {launcher}")
        other = sample_folder()
        give(other, s.sway.user)
        beside = s.start(other)
        covering = s.sway.wait_view(MAIN_TITLE, beside.process.pid)
        s.sway.focus(covering)
        first = s.sway.view(MAIN_TITLE, s.program.process.pid)
        check(not first["focused"] and not first["urgent"], "the first window, before")

        token = s.sway.activation_token() if with_token else None
        check(token is None or not s.sway.token_was_spent(s.sway.activation_token()),
              "a fresh token is not taken for a spent one")
        env = {"XDG_ACTIVATION_TOKEN": token} if with_token else {}
        s.folder.mark()
        if how == "launcher":
            # The launcher runs the program in XDG_DATA_HOME/frasalinda: the first's folder.
            link = os.path.join(s.sway.home, "data")
            os.makedirs(link)
            os.symlink(s.folder.path, os.path.join(link, "frasalinda"))
            second = Program(s.sway, s.sway.reachable(launcher), other, XDG_DATA_HOME=link,
                             FRASALINDA_PROGRAM=s.sway.reachable(program_binary()), **env)
        else:
            second = Program(s.sway, s.sway.reachable(program_binary()), s.folder, **env)
        check_equal(second.wait_exit(), 0, "exit status of the second start")
        output = second.output()
        check(said in output, f"the second start says {said!r}: {output!r}")
        check(RAISED not in output or said == RAISED, f"the second start claims no more: {output!r}")

        def settled():
            view = s.sway.view(MAIN_TITLE, s.program.process.pid)
            return view if (view["focused"], view["urgent"]) == (focused, urgent) else None
        wait_until(settled, f"the first window focused={focused}, urgent={urgent} in sway's tree", 10)
        check_equal(s.sway.view(MAIN_TITLE, beside.process.pid)["focused"], not focused,
                    "the other program's window keeps the focus")
        if with_token:
            # The first program, not the attention it may ask for, used the launcher's token.
            check(s.sway.token_was_spent(token), "the launcher's token was used up")
        check(s.program.running() and beside.running(), "both programs run on")
        check_equal(s.folder.read("firma.txt"), b"marker\r\n", "firma.txt after the second start")


SCENARIOS = {
    "main_window": main_window,
    "timer": timer,
    "siguiente": siguiente,
    "configuration": configuration,
    "about": about,
    "error_box": error_box,
    "second_start": second_start,
}

if __name__ == "__main__":
    sys.exit(run(SCENARIOS))
