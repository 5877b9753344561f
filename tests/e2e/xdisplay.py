# SPDX-License-Identifier: GPL-3.0-or-later
"""An X server of its own (Xvfb on a free display), with openbox when a
scenario needs a window manager, driven with xdotool: real pointer and
keyboard events through the XTEST extension (and Xdotool, a session's input
back end of them); and MapWatch, every window mapped on it in order."""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

from program import MAIN_TITLE, POLL, WAIT, Desktop, descendants, start, stop, wait_until
from samples import BUTTONS_AT
from session import Input

PROBE_TITLE = "frasalinda-e2e-probe"  # the harness's own window, to see the window manager work


class XDisplay(Desktop):
    """Xvfb on a free display, optionally with openbox; a home of its own."""

    def __init__(self, window_manager=False, screen="1024x768"):
        super().__init__()
        self.window_manager = window_manager
        self.screen = screen
        self.home = tempfile.mkdtemp(prefix="frasalinda-e2e-home-")
        os.chmod(self.home, 0o700)
        self.display = None

    def _start(self):
        read_end, write_end = os.pipe()
        self.spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen + "x24",
                            "-nolisten", "tcp", "-noreset"],
                   pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        assert number.isdigit(), "Xvfb did not announce its display"
        self.display = ":" + number
        self.name = self.display
        if self.window_manager:
            self.spawn("openbox", ["openbox", "--sm-disable"], env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: "window id" in self.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                       check_status=False),
                       "the window manager")
            self._wait_window_manager_running()

    def _wait_window_manager_running(self):
        """Openbox announces itself before its start-up is over, and a map
        request that comes in meanwhile can stay in openbox's own event queue,
        unhandled, until some other event reaches it: its X event source asks
        Xlib whether events are pending, never its own queue. A program started
        then waited for its window until the test timed out (the more often,
        the slower openbox started: under load, with a stale font cache). So a
        window of the harness's own must be managed first, each look changing a
        root property to wake openbox; after that its event loop runs and
        empties its queue whenever it reads from the display."""
        probe = start(["xmessage", "-title", PROBE_TITLE, "-timeout", str(int(WAIT) * 2), PROBE_TITLE],
                      env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def managed():
            self.tool("xprop", "-root", "-f", "E2E_WAKE", "8s", "-set", "E2E_WAKE", "1")
            for window in self.tool("xdotool", "search", "--name", "^" + PROBE_TITLE + "$",
                                    check_status=False).split():
                if "Normal" in self.tool("xprop", "-id", window, "WM_STATE", check_status=False):
                    return int(window)
            return None
        try:
            window = wait_until(managed, "the window manager to manage a first window")
        finally:
            stop(probe)
        listed = re.compile(r"\b" + hex(window) + r"\b")
        wait_until(lambda: not listed.search(self.tool("xprop", "-root", "_NET_CLIENT_LIST")),
                   "the window manager to let the first window go")

    def _remove(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def env(self, **extra):
        env = self.clean_env(DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=self.home,
                             XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                             XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                             QT_QPA_PLATFORM="xcb")
        env.update(extra)
        return env

    # Windows

    def windows(self, title):
        """Mapped windows whose title is exactly this."""
        out = self.tool("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$",
                        check_status=False)
        return [int(w) for w in out.split()]

    def wait_window(self, title, timeout=WAIT):
        return self.wait_shown(lambda: self.windows(title), f'a window titled "{title}"', timeout)[0]

    def window_up(self, program, title=MAIN_TITLE):
        return self.wait_window(title)

    def wait_no_window(self, title, timeout=WAIT):
        wait_until(lambda: not self.windows(title), f'the window "{title}" to go', timeout)

    def client_geometry(self, window):
        info = self.tool("xwininfo", "-id", str(window))
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def program_windows(self, program):
        """The program's windows on the screen (faketime starts it as a child of its own)."""
        found = set()
        for pid in descendants(program.process.pid):
            found.update(int(w) for w in self.tool("xdotool", "search", "--onlyvisible", "--pid",
                                                   str(pid), check_status=False).split())
        return sorted(found)

    def client_list(self):
        """The window manager's list of windows."""
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.tool("xprop", "-root", "_NET_CLIENT_LIST"))]

    def window_state(self, window):
        return self.tool("xprop", "-id", str(window), "WM_STATE", check_status=False)

    def active_window(self):
        found = re.search(r"window id # (0x[0-9a-f]+)",
                          self.tool("xprop", "-root", "_NET_ACTIVE_WINDOW", check_status=False))
        return int(found.group(1), 16) if found else None

    # For the slow-window record (diagnostics.py).

    def windows_of(self, pid):
        out = []
        for window in self.tool("xdotool", "search", "--pid", str(pid), check_status=False).split():
            out += [line for line in self.tool("xwininfo", "-id", window, check_status=False).splitlines()
                    if "Window id" in line or "Map State" in line]
            out += self.tool("xprop", "-id", window, "WM_STATE", "_NET_WM_STATE", "WM_NAME",
                             check_status=False).splitlines()
        return out

    def state(self):
        answered = time.monotonic()
        out = ["--- root window"] + self.tool(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW",
            check_status=False).splitlines()
        out.append(f"(the X server answered in {time.monotonic() - answered:.2f} s)")
        out += ["--- window tree"] + self.tool("xwininfo", "-root", "-tree",
                                               check_status=False).splitlines()[:80]
        # Whether anything still happens on the display: one second of its events.
        sample = subprocess.run(["timeout", "1", "xev", "-root", "-event", "substructure",
                                 "-event", "property"], env=self.env(), capture_output=True,
                                timeout=WAIT)
        events = [line for line in sample.stdout.decode(errors="replace").splitlines()
                  if line and not line.startswith(" ")]
        return out + ["--- root window events in the next second"] + (events[:40] or ["(none)"])

    # Input

    def click(self, window, x, y):
        # Raised first: another window of the program may lie over the spot.
        self.tool("xdotool", "windowraise", str(window), "mousemove", "--window", str(window),
                  str(x), str(y), "click", "1")

    def focus(self, window):
        command = "windowactivate" if self.window_manager else "windowfocus"
        self.tool("xdotool", command, "--sync", str(window))

    def key(self, window, *keys):
        self.focus(window)
        self.tool("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, window, text):
        self.focus(window)
        self.tool("xdotool", "type", "--delay", "20", text)


class Xdotool(Input):
    """A session's input on an X display: the mouse clicks a button where its
    window's design puts it; keys go to the window with the focus."""

    def press(self, window, button):
        s = self.session
        target = s.main if window == MAIN_TITLE else s.desktop.wait_window(window)
        s.desktop.click(target, *BUTTONS_AT[window, button])

    def press_focused(self):
        """Space on the main window: presses the button with the focus
        (Siguiente from the start; a press keeps it there)."""
        self.session.desktop.key(self.session.main, "space")


class MapWatch:
    """Every top-level window mapped on the display, in order, from before the
    program starts (xev on the root window, made sure to listen first)."""

    def __init__(self, desktop, on_map=None):
        self.desktop = desktop
        self.on_map = on_map
        self.mapped = []
        self.messages = []  # the types of client messages sent to the root window
        self.property_events = 0
        self.lock = threading.Lock()

    def __enter__(self):
        self.process = start(["xev", "-root", "-event", "substructure", "-event", "property"],
                             env=self.desktop.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        self.sync()
        return self

    def sync(self):
        """Returns once every window mapped so far has been seen: the X server
        reports events in order, so a property change made now comes after them."""
        with self.lock:
            seen = self.property_events

        def poke():
            self.desktop.tool("xprop", "-root", "-f", "E2E_SYNC", "8s", "-set", "E2E_SYNC", "1")
            deadline = time.monotonic() + 0.5
            while time.monotonic() < deadline:
                with self.lock:
                    if self.property_events > seen:
                        return True
                time.sleep(POLL)
            return False  # xev may not have been listening yet: poke again
        wait_until(poke, "xev to report")

    def __exit__(self, *exc):
        stop(self.process)
        return False

    def _read(self):
        pending_map = False
        for raw in self.process.stdout:
            line = raw.decode(errors="replace")
            if line.startswith("PropertyNotify"):
                with self.lock:
                    self.property_events += 1
            elif line.startswith("MapNotify"):
                pending_map = True
            elif "message_type" in line:
                found = re.search(r"message_type 0x[0-9a-f]+ \((\w+)\)", line)
                if found:
                    with self.lock:
                        self.messages.append(found.group(1))
            elif pending_map:
                found = re.search(r"\bwindow (0x[0-9a-f]+)", line)
                if found:
                    pending_map = False
                    window = int(found.group(1), 16)
                    seen = self.on_map(window) if self.on_map else None
                    with self.lock:
                        self.mapped.append((window, seen))

    def windows(self):
        with self.lock:
            return list(self.mapped)
