#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on GNOME's compositor: mutter, headless, Wayland only. The
program runs natively as an unprivileged user made for the test and is read
and driven through its accessible tree, which also says which window has the
focus; mutter's own log says what it made of a request for attention. mutter
gives the focus only for a token backed by an input event, which a headless
session without input devices has none of: a second start, token or not,
leaves the focus where it is and says that the window asked for attention."""

import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (MAIN_TITLE, Program, cases, check, check_equal, firma, line_text, program_binary,
                     quote_of, run, wait_until)
from legacy_scenarios import QUOTES, STYLE_BLOCK, sample_folder
from wayland import AccessibleSession, Mutter, give

BUTTONS = ["Siguiente", "Configuración", "Acerca de...", "Salir"]


def main_of(tree):
    windows = [w for w in (tree or {}).get("children", []) if w["name"] == MAIN_TITLE]
    return windows[0] if len(windows) == 1 else None


def descendants(node):
    for child in node["children"]:
        yield child
        yield from descendants(child)


def buttons(tree):
    main = main_of(tree)
    return [n["name"] for n in descendants(main) if n["role"] == "push button"] if main else []


def active(tree):
    main = main_of(tree)
    return bool(main) and "active" in main["states"]


class Session:
    """mutter, the accessibility bus on mutter's session bus, and programs on
    data folders of the test user."""

    def __enter__(self):
        self.mutter = Mutter().__enter__()
        try:
            self.a11y = AccessibleSession(self.mutter).__enter__()
        except BaseException:
            self.mutter.__exit__()
            raise
        self.programs = []
        return self

    def __exit__(self, *exc):
        for program in self.programs:
            program.stop()
        self.a11y.__exit__()
        self.mutter.__exit__()
        return False

    def start(self, folder=None, **env):
        folder = folder or sample_folder()
        give(folder, self.mutter.user)
        program = Program(self.mutter, self.mutter.reachable(program_binary()), folder,
                          **self.a11y.program_env(), **env)
        self.programs.append(program)
        tree = wait_until(lambda: (lambda t: t if len(buttons(t)) == 4 else None)(self.a11y.tree(program)),
                          "the main window in the accessible tree")
        return program, folder, tree


def main_window():
    """Natively on mutter: the main window with its four buttons and the quote
    that firma.txt holds, with the focus; Salir ends the program."""
    with Session() as s:
        program, folder, tree = s.start()
        check_equal(buttons(tree), BUTTONS, "the main window's buttons, in order")
        written = folder.read("firma.txt")
        check(quote_of(written) in QUOTES, f"start-up quote is a library quote: {quote_of(written)!r}")
        check_equal(written, firma(STYLE_BLOCK, quote_of(written)), "firma.txt after start-up")
        quote = [n for n in descendants(main_of(tree)) if n["role"] == "text" and n["name"] == "Cita"]
        check_equal([n.get("text") for n in quote],
                    ["\n".join(line_text(l) for l in quote_of(written).split(b"\r\n"))],
                    "the quote box shows the quote of firma.txt")
        wait_until(lambda: active(s.a11y.tree(program)), "the new window to have the focus")
        s.a11y.press(MAIN_TITLE, "Salir", program)
        check_equal(program.wait_exit(), 0, "exit status after Salir")


@cases("no_token", "token_without_input")
def second_start(case):
    """A second start in the same folder while another program's window has the
    focus: the focus stays there, mutter is asked for attention for the first
    window, and the second start says so, ends with status 0 and writes nothing."""
    with Session() as s:
        first, folder, _ = s.start()
        beside, _, _ = s.start()
        wait_until(lambda: active(s.a11y.tree(beside)), "the other program's window to have the focus")
        check(not active(s.a11y.tree(first)), "the first window has no focus before")

        env = {"XDG_ACTIVATION_TOKEN": s.mutter.activation_token()} if case != "no_token" else {}
        folder.mark()
        second = Program(s.mutter, s.mutter.reachable(program_binary()), folder, **env)
        check_equal(second.wait_exit(), 0, "exit status of the second start")
        check(second.output().rstrip().endswith(
                  "its window could not take the focus and asked for attention"),
              f"the second start says the window asked for attention: {second.output()!r}")
        # The first window mutter manages is W0.
        wait_until(lambda: re.search(r"\bW0 as (needing|demanding) attention", s.mutter.log_text()),
                   "mutter to take up the first window's request for attention", 10)
        check(active(s.a11y.tree(beside)) and not active(s.a11y.tree(first)),
              "the focus stays with the other program's window")
        check(first.running() and beside.running(), "both programs run on")
        check_equal(folder.read("firma.txt"), b"marker\r\n", "firma.txt after the second start")


SCENARIOS = {
    "main_window": main_window,
    "second_start": second_start,
}

if __name__ == "__main__":
    sys.exit(run(SCENARIOS))
