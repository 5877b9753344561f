# SPDX-License-Identifier: GPL-3.0-or-later
"""The notification areas the tray scenarios put the program beside, and what
each says of its icon: Debian's trayer, a system tray on X11, whose panel
embeds the icon's window; waybar's tray on sway, a StatusNotifierItem host
(and watcher), read over D-Bus by sni_client.py as a host reads it."""

import ctypes
import os
import re
import subprocess

from program import UNDER_WINE, start, stop, wait_until

TRAY_SELECTION = "_NET_SYSTEM_TRAY_S0"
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


def start_trayer(desktop, height=32):
    """trayer at the bottom right of an X display, once it holds the system
    tray; the caller ends it."""
    trayer = start(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                    "--height", str(height), "--SetDockType", "true", "--transparent", "false",
                    "--tint", "0xd8d8d8", "--alpha", "0"],
                   env=desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: selection_owner(desktop.display, TRAY_SELECTION),
                   "trayer to hold the system tray")
    except BaseException:
        stop(trayer)
        raise
    return trayer


def tray_icon(desktop):
    """The program's window inside trayer's panel: its id and absolute
    geometry (x, y, width, height)."""
    # Under Wine the window is Wine's notification area's, not the program's.
    owner = r'\(".+" ".+"\)' if UNDER_WINE else r'\("frasalinda" "frasalinda"\)'

    def embedded():
        found, panel_depth = [], None
        for line in desktop.tool("xwininfo", "-root", "-tree").splitlines():
            listed = re.match(r"^(\s+)(0x[0-9a-f]+) ", line)
            if not listed:
                continue
            depth = len(listed.group(1))
            if panel_depth is not None and depth <= panel_depth:
                panel_depth = None
            if '("panel" "trayer")' in line:
                panel_depth = depth
            elif panel_depth is not None and re.search(owner, line):
                found.append(int(listed.group(2), 16))
        return found[0] if len(found) == 1 else None
    window = wait_until(embedded, "the icon embedded in the tray")
    wait_until(lambda: "IsViewable" in desktop.tool("xwininfo", "-id", str(window)),
               "the icon to be on the screen")
    return window, desktop.client_geometry(window)
