# SPDX-License-Identifier: GPL-3.0-or-later
"""A screen reader's view of the program on any desktop: a D-Bus session (the
desktop's own when it has one) and the AT-SPI bus on it, as the desktop's
user, for the program to put its accessible tree on and for atspi_client.py
to read it and press its buttons, a fresh process for every look; and Atspi,
a session's input back end of those presses."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys
import time

import pytest

from program import MAIN_TITLE, WAIT, Failure, descendants, start, start_bus, stop, wait_until
from session import Input

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")


def require_tools():
    """Skips the scenario unless what an AT-SPI session needs is installed."""
    missing = [what for what, there in [
        ("at-spi2-core", os.path.exists(BUS_LAUNCHER)),
        ("dbus-daemon", shutil.which("dbus-daemon")),
        ("dbus-send", shutil.which("dbus-send")),
        ("python3-pyatspi", importlib.util.find_spec("pyatspi"))] if not there]
    if missing:
        pytest.skip("needs " + ", ".join(missing) + " (scripts/test.sh installs them)")


class Tree:
    """One look at the program's accessible tree."""

    def __init__(self, root):
        self.root = root

    def window(self, name):
        windows = [w for w in (self.root or {}).get("children", []) if w["name"] == name]
        return windows[0] if len(windows) == 1 else None

    def windows(self):
        return [w["name"] for w in (self.root or {}).get("children", [])]

    @staticmethod
    def descendants(node):
        for child in node["children"]:
            yield child
            yield from Tree.descendants(child)

    def find(self, window, role, name):
        """The one control of this role and name in the window."""
        node = self.window(window)
        assert node is not None, f'one window named "{window}" in the tree'
        found = [n for n in self.descendants(node) if n["role"] == role and n["name"] == name]
        assert len(found) == 1, (f'one {role} named "{name}" in "{window}": found {len(found)}\n'
                                 f"the window's controls: {self.controls(window)}")
        return found[0]

    def buttons(self, window):
        node = self.window(window) or {"children": []}
        return [n["name"] for n in self.descendants(node) if n["role"] == "push button"]

    def controls(self, window):
        node = self.window(window) or {"children": []}
        return [(n["role"], n["name"]) for n in self.descendants(node) if n["name"]]

    def active(self, window):
        node = self.window(window)
        return bool(node) and "active" in node["states"]


class ScreenReaderBus:
    """The session bus and accessibility bus of a desktop's user; started
    before the program, which looks for the accessibility bus when it starts
    and then only watches for it."""

    def __init__(self, desktop):
        require_tools()
        self.desktop = desktop
        self.processes = []

    def __enter__(self):
        try:
            # The desktop's own session bus when it has one (mutter), else a new one.
            self.address = getattr(self.desktop, "bus", None)
            if not self.address:
                bus, self.address = start_bus(
                    lambda args, **popen: start(self.desktop.wrap(args), env=self.desktop.env(), **popen))
                self.processes.append(bus)
            self.processes.append(start(self.desktop.wrap([BUS_LAUNCHER, "--launch-immediately"]),
                                        env=self.env(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
            wait_until(self._bus_up, "the accessibility bus")
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop(process)
        return False

    def env(self, **extra):
        return self.desktop.env(DBUS_SESSION_BUS_ADDRESS=self.address, **extra)

    def program_env(self):
        """What the program needs to put its tree on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def _bus_up(self):
        out = self.desktop.tool("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.a11y.Bus", check_status=False, env=self.env())
        return "boolean true" in out

    def client(self, *args, program=None):
        """atspi_client.py ARGS; with a program, about that one alone (two may run side by side)."""
        pids = descendants(program.process.pid) if program else None
        env = self.env(**({"FRASALINDA_E2E_PIDS": " ".join(map(str, pids))} if pids else {}))
        done = subprocess.run(self.desktop.wrap([sys.executable, "-B", self.desktop.reachable(CLIENT), *args]),
                              env=env, capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Failure(f"atspi_client.py {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def tree(self, program=None):
        return Tree(json.loads(self.client("tree", program=program)))

    def wait_tree(self, ready, what, program=None):
        """The first look at the tree in which ready(tree) holds."""
        def look():
            tree = self.tree(program)
            try:
                return tree if ready(tree) else None
            except AssertionError:
                return None
        return wait_until(look, what)

    def press(self, window, button, program=None):
        self.client("press", window, button, program=program)

    def set_text(self, window, box, text):
        self.client("settext", window, box, text)

    def listen(self, act):
        """What a screen reader hears from the program while act() runs: the
        AT-SPI events of its objects, as dicts of type, role, name and detail1."""
        listener = start([sys.executable, "-B", CLIENT, "listen"], env=self.env(),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert listener.stdout.readline().strip() == "listening", "the listener's start"
            act()
            time.sleep(0.5)
        finally:
            listener.terminate()
        out, err = listener.communicate(timeout=WAIT)
        assert out.strip(), f"the listener's report: {err.strip()}"
        return json.loads(out.strip().splitlines()[-1])


class Atspi(Input):
    """A session's input through the program's accessible tree, as a screen
    reader presses buttons: on any desktop, the session's reader required.
    Ready once the main window's four buttons are in the tree."""

    def ready(self):
        main = super().ready()
        self.wait_buttons(MAIN_TITLE, 4)
        return main

    def wait_buttons(self, window, count):
        """The window's buttons, once there are count of them."""
        s = self.session
        return s.reader.wait_tree(lambda tree: len(tree.buttons(window)) == count,
                                  f'the buttons of "{window}" in the accessible tree', s.program).buttons(window)

    def press(self, window, button):
        s = self.session
        s.reader.wait_tree(lambda tree: button in tree.buttons(window),
                           f'the button "{button}" of "{window}" in the accessible tree', s.program)
        s.reader.press(window, button, s.program)
