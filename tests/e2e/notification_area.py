# SPDX-License-Identifier: GPL-3.0-or-later
"""The notification areas the tray scenarios put the program beside, what
each says of its icon, and a session's input back end through each:
Debian's trayer, a system tray on X11, whose panel embeds the icon's window
(XembedTray: the icon and its menu with the mouse); waybar's tray on sway, a
StatusNotifierItem host (and watcher), read over D-Bus by sni_client.py as a
host reads it (StatusNotifier: the menu's items clicked as the host sends them)."""

import ctypes
import json
import os
import re
import shutil
import subprocess
import time

import pytest

from program import MAIN_TITLE, UNDER_WINE, WAIT, Failure, start, stop, wait_until
from samples import BUTTONS
from session import Input

TRAY_SELECTION = "_NET_SYSTEM_TRAY_S0"
PROGRAM_CLASS = r'\("frasalinda" "frasalinda"\)'  # the program's windows in xwininfo's tree
SNI_CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_client.py")
WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": 28, "modules-right": ["tray"],
                 "tray": {"icon-size": 22, "spacing": 4}}


def selection_owner(display, selection):
    """The window that owns an X selection, 0 for none (Xlib through ctypes:
    no command-line tool of Debian's tells it)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    assert connection, f"cannot open the display {display}"
    try:
        return x11.XGetSelectionOwner(connection, x11.XInternAtom(connection, selection.encode(), 0))
    finally:
        x11.XCloseDisplay(connection)


def start_tray_panel(command, desktop, env, name):
    """A panel started with its system tray, once it holds the tray on the
    desktop's display; the caller ends it."""
    panel = start(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: selection_owner(desktop.display, TRAY_SELECTION),
                   f"{name} to hold the system tray")
    except BaseException:
        stop(panel)
        raise
    return panel


def start_trayer(desktop, height=32):
    """trayer at the bottom right of an X display, once it holds the system
    tray; the caller ends it."""
    return start_tray_panel(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                             "--height", str(height), "--SetDockType", "true", "--transparent", "false",
                             "--tint", "0xd8d8d8", "--alpha", "0"], desktop, desktop.env(), "trayer")


TRAYER_CLASS = r'\("panel" "trayer"\)'  # trayer's panel window in xwininfo's tree


def windows_in_panel(desktop, panel_class, owner):
    """The windows of a client (its class pattern, owner) that xwininfo's
    tree of the root lists below a panel's window (its class pattern)."""
    found, panel_depth = [], None
    for line in desktop.tool("xwininfo", "-root", "-tree").splitlines():
        listed = re.match(r"^(\s+)(0x[0-9a-f]+) ", line)
        if not listed:
            continue
        depth = len(listed.group(1))
        if panel_depth is not None and depth <= panel_depth:
            panel_depth = None
        if re.search(panel_class, line):
            panel_depth = depth
        elif panel_depth is not None and re.search(owner, line):
            found.append(int(listed.group(2), 16))
    return found


def tray_icon(desktop):
    """The program's window inside trayer's panel: its id and absolute
    geometry (x, y, width, height)."""
    # Under Wine the window is Wine's notification area's, not the program's.
    owner = r'\(".+" ".+"\)' if UNDER_WINE else PROGRAM_CLASS

    def embedded():
        found = windows_in_panel(desktop, TRAYER_CLASS, owner)
        return found[0] if len(found) == 1 else None
    window = wait_until(embedded, "the icon embedded in the tray")
    wait_until(lambda: "IsViewable" in desktop.tool("xwininfo", "-id", str(window)),
               "the icon to be on the screen")
    return window, desktop.client_geometry(window)


DOUBLE_CLICK = 0.6  # seconds: Qt's double-click time and a margin


class XembedTray(Input):
    """A session's input through the program's icon in trayer's panel on an
    X display (with a window manager): the icon clicked, its menu opened and
    its items clicked with the mouse. With start_area, trayer is started
    before the program (else the scenario starts a tray when it wants one);
    ready once the program has looked for a tray (firma.txt is there), its
    main window not waited for. The tooltip is read over AT-SPI (the
    session's reader)."""

    def __init__(self, start_area=True):
        self.start_area = start_area
        self.last_click = -DOUBLE_CLICK

    def prepare(self):
        if self.start_area:
            if not shutil.which("trayer"):
                pytest.skip("needs trayer (scripts/test.sh installs it)")
            self.session.desktop.own(start_trayer(self.session.desktop), "trayer")

    def ready(self):
        folder = self.session.folder
        wait_until(lambda: os.path.exists(folder.file("firma.txt")), "firma.txt")

    def press(self, window, button):
        assert window == MAIN_TITLE, f"the icon's menu holds the main window's buttons, not {window}'s"
        self.choose(button)

    def icon(self):
        return tray_icon(self.session.desktop)

    def click_icon(self, button=1):
        # A second click within Qt's double-click time (400 ms) would make a
        # double click, which is not a click on the icon.
        time.sleep(max(0.0, self.last_click + DOUBLE_CLICK - time.monotonic()))
        _, (x, y, width, height) = self.icon()
        self.session.desktop.tool("xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                                  "click", str(button))
        self.last_click = time.monotonic()

    def open_menu(self):
        """Right-clicks the icon; the menu's window and its geometry."""
        desktop = self.session.desktop
        self.click_icon(3)

        def menu():
            for window in desktop.program_windows(self.session.program):
                try:
                    geometry = desktop.client_geometry(window)
                    attributes = desktop.tool("xwininfo", "-id", str(window))
                except Failure:  # a tooltip gone meanwhile
                    continue
                if "Override Redirect State: yes" in attributes and geometry[3] > 60:
                    return window, geometry
            return None
        return wait_until(menu, "the icon's menu")

    def choose(self, item):
        """Opens the menu and clicks one of its four items with the mouse."""
        desktop = self.session.desktop
        window, (x, y, width, height) = self.open_menu()
        index = BUTTONS.index(item)
        # Four items of one height; the menu's frame is a few pixels at most.
        desktop.tool("xdotool", "mousemove", str(x + width // 2),
                     str(y + height * (2 * index + 1) // 8), "click", "1")
        wait_until(lambda: "IsViewable" not in desktop.tool("xwininfo", "-id", str(window),
                                                            check_status=False),
                   "the menu to close")

    def tooltips(self):
        """The tooltips on show, as the screen reader finds them."""
        return [w["name"] for w in (self.session.reader.tree().root or {}).get("children", [])
                if w["role"] == "tool tip" and "showing" in w["states"]]

    def tooltip(self, expected):
        """Waits for the icon's tooltip, shown as the pointer comes over the icon, to read expected."""
        def shown():
            _, (x, y, width, height) = self.icon()
            self.session.desktop.tool("xdotool", "mousemove", "10", "10", "sleep", "0.2", "mousemove",
                                      str(x + width // 2), str(y + height // 2))
            return expected in wait_until(self.tooltips, "a tooltip", timeout=5)
        try:
            wait_until(shown, f"the tooltip to read {expected!r}")
        except Failure:
            raise Failure(f"tooltips shown: {self.tooltips()!r}, not {expected!r}") from None


class StatusNotifier(Input):
    """A session's input through the program's StatusNotifierItem beside
    waybar's tray on sway: waybar (host and watcher) started before the
    program on the session reader's bus, which the program shares; the
    menu's items and the icon clicked over D-Bus as the host sends them."""

    def prepare(self):
        if not shutil.which("waybar"):
            pytest.skip("needs waybar (scripts/test.sh installs it)")
        sway = self.session.desktop
        config = os.path.join(sway.runtime, "waybar.json")
        with open(config, "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        os.chmod(config, 0o644)
        sway.spawn("waybar", ["waybar", "-c", config], env=self.session.reader.env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._host_up, "waybar's tray to be a host of the watcher")

    def _host_up(self):
        out = self.session.desktop.tool(
            "gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
            "--object-path", "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered", check_status=False,
            env=self.session.reader.env())
        return "true" in out

    def press(self, window, button):
        assert window == MAIN_TITLE, f"the item's menu holds the main window's buttons, not {window}'s"
        try:
            self.sni("click", button)
        except Failure as failure:
            # Salir ends the program at once, without answering the host's call.
            if button != "Salir" or "NoReply" not in str(failure):
                raise

    def sni(self, *args):
        """sni_client.py ARGS, as the host's user on its bus; what it printed."""
        sway, reader = self.session.desktop, self.session.reader
        done = subprocess.run(sway.wrap(["/usr/bin/python3", "-B", sway.reachable(SNI_CLIENT), *args]),
                              env=reader.env(), capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Failure(f"sni_client.py {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def item(self):
        return json.loads(self.sni("item"))

    def wait_item(self, ready, what):
        def look():
            try:
                item = self.item()
            except Failure:
                return None
            return item if ready(item) else None
        return wait_until(look, what)
