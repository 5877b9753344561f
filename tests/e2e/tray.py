#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's icon in the notification area, on X11 with a real system tray
(Debian's trayer, under openbox on Xvfb): the icon embedded in the tray, its
tooltip read over AT-SPI, its menu opened and clicked with the mouse, the main
window put away and brought back; the start at login; and the program on a
desktop without a notification area, as it always was."""

import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (ABOUT_TITLE, BUS_LAUNCHER, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, UNDER_WINE, WAIT, Desktop,
                     Failure, MapWatch, Program, Skip, cases, check, check_equal, firma, firma_writes,
                     line_text, program_binary, quote_of, require_screen_reader_tools, run, start,
                     stop, wait_until)
from scenarios import CONF_ACEPTAR, QUOTES, STYLE_BLOCK, sample_folder
from sway import buttons
from wayland import AccessibleSession, Sway, descendants, give

CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
ITEMS = ["Siguiente", "Configuración", "Acerca de...", "Salir"]
TRAY_SELECTION = "_NET_SYSTEM_TRAY_S0"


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
    check(connection, f"cannot open the display {display}")
    try:
        return x11.XGetSelectionOwner(connection, x11.XInternAtom(connection, selection.encode(), 0))
    finally:
        x11.XCloseDisplay(connection)


def start_trayer(desktop, env, height=32):
    """trayer at the bottom right of the screen, once it holds the system tray."""
    trayer = start(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                    "--height", str(height), "--SetDockType", "true", "--transparent", "false",
                    "--tint", "0xd8d8d8", "--alpha", "0"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
            # Under Wine the icon is Wine's notification area's window, not the program's.
            elif panel_depth is not None and re.search(r'\(".+" ".+"\)' if UNDER_WINE
                                                       else r'\("frasalinda" "frasalinda"\)', line):
                found.append(int(listed.group(2), 16))
        return found[0] if len(found) == 1 else None
    window = wait_until(embedded, "the icon embedded in the tray")
    wait_until(lambda: "IsViewable" in desktop.tool("xwininfo", "-id", str(window)),
               "the icon to be on the screen")
    return window, desktop.client_geometry(window)


class TraySession:
    """Xvfb and openbox, trayer as the notification area unless tray is
    false, a D-Bus session with its accessibility bus, and the program started
    on the sample folder with its accessibility bridge on."""

    def __init__(self, tray=True, args=(), faketime=None, folder=None, accessible=True):
        self.accessible = accessible
        if accessible:
            require_screen_reader_tools()
        if tray and not shutil.which("trayer"):
            raise Skip("needs trayer (scripts/test.sh installs it)")
        self.tray = tray
        self.args = list(args)
        self.faketime = faketime
        self.folder = folder or sample_folder()
        self.processes = []

    def __enter__(self):
        self.desktop = Desktop(window_manager=True).__enter__()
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
            self.bus = announced.readline().strip()
        check(self.bus.startswith("unix:"), "dbus-daemon did not announce its address")
        self.env = self.desktop.env(DBUS_SESSION_BUS_ADDRESS=self.bus)
        if self.accessible:
            self.processes.append(start([BUS_LAUNCHER, "--launch-immediately"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_until(self._bus_up, "the accessibility bus")
        if self.tray:
            self.processes.append(start_trayer(self.desktop, self.env))
        self.program = self.start_program(*self.args)

    def start_program(self, *args):
        program = Program(self.desktop, program_binary(), self.folder, faketime=self.faketime,
                          args=args, DBUS_SESSION_BUS_ADDRESS=self.bus,
                          **({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"} if self.accessible else {}))
        # The program has made up its mind about the tray once firma.txt is there.
        wait_until(lambda: os.path.exists(self.folder.file("firma.txt")), "firma.txt")
        return program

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
            process.terminate()
            process.wait(10)
        self.desktop.__exit__()
        self.folder.remove()
        return False

    # The accessible tree, as a screen reader reads it.

    def tree(self):
        done = subprocess.run([sys.executable, CLIENT, "tree"], env=self.env, capture_output=True,
                              text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Failure(f"atspi_client.py tree: {done.stderr.strip()}")
        return json.loads(done.stdout) or {"children": []}

    def tooltips(self):
        return [w["name"] for w in self.tree()["children"]
                if w["role"] == "tool tip" and "showing" in w["states"]]

    # The icon.

    def icon(self):
        return tray_icon(self.desktop)

    def click_icon(self, button=1):
        _, (x, y, width, height) = self.icon()
        self.desktop.tool("xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                          "click", str(button))

    def hover_icon(self):
        """The pointer moved off the icon and back, so that its tooltip comes anew."""
        _, (x, y, width, height) = self.icon()
        self.desktop.tool("xdotool", "mousemove", "10", "10", "sleep", "0.2", "mousemove",
                          str(x + width // 2), str(y + height // 2))

    def tooltip(self, expected):
        """Waits for the icon's tooltip to read expected."""
        def shown():
            self.hover_icon()
            return wait_until(lambda: self.tooltips(), "a tooltip", timeout=5)
        try:
            tips = wait_until(lambda: expected in shown(), f"the tooltip to read {expected!r}")
        except Failure:
            raise Failure(f"tooltips shown: {self.tooltips()!r}, not {expected!r}") from None
        return tips

    def open_menu(self):
        """Right-clicks the icon; the menu's window and its geometry."""
        self.click_icon(3)

        def menu():
            for window in self.program_windows():
                try:
                    geometry = self.desktop.client_geometry(window)
                    attributes = self.desktop.tool("xwininfo", "-id", str(window))
                except Failure:  # a tooltip gone meanwhile
                    continue
                if "Override Redirect State: yes" in attributes and geometry[3] > 60:
                    return int(window), geometry
            return None
        return wait_until(menu, "the icon's menu")

    def choose(self, item):
        """Opens the menu and clicks one of its four items with the mouse."""
        window, (x, y, width, height) = self.open_menu()
        index = ITEMS.index(item)
        # Four items of one height, the menu's frame a few pixels at most.
        self.desktop.tool("xdotool", "mousemove", str(x + width // 2),
                          str(y + height * (2 * index + 1) // 8), "click", "1")
        wait_until(lambda: "IsViewable" not in self.desktop.tool("xwininfo", "-id", str(window),
                                                                 check_status=False),
                   "the menu to close")

    def in_front(self, window):
        """Waits for the window to have the focus, as the desktop says and as
        the program knows it (its accessible frame active)."""
        def known():
            frames = [w for w in self.tree()["children"] if w["name"] == MAIN_TITLE]
            return frames and "active" in frames[0]["states"]
        wait_until(lambda: self.active() == window, "the main window in front, with the focus")
        wait_until(known, "the program to know its main window active")

    def active(self):
        found = re.search(r"window id # (0x[0-9a-f]+)",
                          self.desktop.tool("xprop", "-root", "_NET_ACTIVE_WINDOW", check_status=False))
        return int(found.group(1), 16) if found else None

    def listen(self, act):
        """What a screen reader hears from the program while act() runs: the
        AT-SPI events of its objects, as dicts of type, role, name and detail1."""
        listener = subprocess.Popen([sys.executable, CLIENT, "listen"], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            check_equal(listener.stdout.readline().strip(), "listening", "the listener's start")
            act()
            time.sleep(0.5)
        finally:
            listener.terminate()
        out, err = listener.communicate(timeout=WAIT)
        check(out.strip(), f"the listener's report: {err.strip()}")
        return json.loads(out.strip().splitlines()[-1])

    def program_windows(self):
        """The program's windows on the screen (faketime starts it as a child of its own)."""
        found = set()
        for pid in descendants(self.program.process.pid):
            found.update(int(w) for w in self.desktop.tool("xdotool", "search", "--onlyvisible", "--pid",
                                                            str(pid), check_status=False).split())
        return sorted(found)

    def main_shown(self):
        return self.desktop.windows(MAIN_TITLE)

    def client_list(self):
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.desktop.tool(
            "xprop", "-root", "_NET_CLIENT_LIST"))]

    def window_state(self, window):
        return self.desktop.tool("xprop", "-id", str(window), "WM_STATE", check_status=False)


def icon_and_menu():
    """The icon sits in the tray, drawn; its tooltip is the quote on show; its
    menu, opened with the mouse, holds the four buttons' captions for a screen
    reader, and each item clicked does what its button does: Siguiente shows
    the next quote (in firma.txt and the tooltip), Configuración and Acerca
    de... open their windows, Salir ends the program with 0."""
    with TraySession() as s:
        s.desktop.wait_window(MAIN_TITLE)
        check_equal(icon_reds(s), True, "the icon's quote mark drawn in the tray")
        s.tooltip(line_text(quote_of(s.folder.read("firma.txt"))))

        heard = s.listen(lambda: (s.open_menu(), s.desktop.tool("xdotool", "key", *["Down"] * 4),
                                  s.desktop.tool("xdotool", "key", "Escape")))
        items = [e["name"] for e in heard if e["role"] == "menu item" and e["type"].endswith("focused")
                 and e["detail1"]]
        check_equal(list(dict.fromkeys(items)), ITEMS, "the menu's items as a screen reader hears them")

        s.folder.mark()
        s.choose("Siguiente")
        check_equal(quote_of(s.folder.wait_rewritten()), QUOTES[0], "the quote after Siguiente")
        s.tooltip(line_text(QUOTES[0]))
        s.choose("Configuración")
        s.desktop.wait_window(CONF_TITLE)
        s.choose("Acerca de...")
        s.desktop.wait_window(ABOUT_TITLE)
        s.folder.mark()
        s.choose("Salir")
        check_equal(s.program.wait_exit(), 0, "exit status after Salir from the menu")
        check_equal(s.folder.read("firma.txt"), b"marker\r\n", "firma.txt after the end")


def icon_reds(s):
    """Whether the icon, as the tray shows it, holds the red of its quote mark."""
    _, (x, y, width, height) = s.icon()
    shot = os.path.join(s.desktop.home, "icon.png")
    s.desktop.tool("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", shot)
    histogram = s.desktop.tool("convert", shot, "-format", "%c", "histogram:info:-")
    reds = [tuple(map(int, m)) for m in re.findall(r"\(\s*(\d+),\s*(\d+),\s*(\d+)", histogram)]
    return any(r > 150 and g < 90 and b < 90 for r, g, b in reds)


def salir():
    """Salir from the icon's menu ends the program with 0 and writes nothing;
    under Wine too, where Wine docks the Windows notification area's icons in
    the X11 tray."""
    with TraySession(accessible=False) as s:
        s.desktop.wait_window(MAIN_TITLE)
        s.folder.mark()
        s.choose("Salir")
        check_equal(s.program.wait_exit(), 0, "exit status after Salir from the menu")
        check_equal(s.folder.read("firma.txt"), b"marker\r\n", "firma.txt after the end")


def siguiente_and_tick():
    """Under a clock sixty times too fast: with the interval set to 28 minutes
    from the menu's Configuración, Siguiente from the menu shows the next
    quote, and the next tick writes firma.txt again with that same quote."""
    with TraySession(faketime="+0 x60") as s:
        s.desktop.wait_window(MAIN_TITLE)
        s.choose("Configuración")
        conf = s.desktop.wait_window(CONF_TITLE)
        # Cancelar has the focus at opening; the slider comes next.
        s.desktop.key(conf, "Tab", "End")
        s.desktop.click(conf, *CONF_ACEPTAR)
        s.desktop.wait_no_window(CONF_TITLE)

        # The first press shows line 1; a second one line 2, should line 1 be on show.
        shown = quote_of(s.folder.read("firma.txt"))
        presses, stepped = (2, QUOTES[1]) if shown == QUOTES[0] else (1, QUOTES[0])
        writes = []
        for _ in range(presses):
            s.choose("Siguiente")
        record = firma_writes(s.folder, writes, 0)

        def stepped_written():
            record()
            return any(quote_of(data) == stepped for _, data in writes)
        wait_until(stepped_written, "firma.txt with the quote Siguiente showed")
        count = next(i for i, (_, data) in enumerate(writes) if quote_of(data) == stepped) + 1
        wait_until(firma_writes(s.folder, writes, count + 1), "the next tick's firma.txt")
        check_equal(writes[count][1], firma(STYLE_BLOCK, stepped), "firma.txt written by the next tick")
        s.choose("Salir")
        check_equal(s.program.wait_exit(), 0, "exit status after Salir from the menu")


def put_away():
    """Minimising puts the main window away (unmapped, off the window list),
    a click on the icon brings it back where it was, in front; a click on it
    in front puts it away again. The configuration window closed while the
    main window is away does not end the program; closing the main window does."""
    with TraySession() as s:
        main = s.desktop.wait_window(MAIN_TITLE)
        s.desktop.tool("xdotool", "windowmove", "--sync", str(main), "200", "150")
        s.desktop.focus(main)
        where = s.desktop.client_geometry(main)
        s.desktop.tool("xdotool", "windowminimize", "--sync", str(main))
        wait_until(lambda: not s.main_shown() and main not in s.client_list(),
                   "the main window put away, off the window list")
        check(s.program.running(), "the program runs on")

        s.click_icon()
        check_equal(s.desktop.wait_window(MAIN_TITLE), main, "the main window brought back")
        wait_until(lambda: main in s.client_list(), "the main window on the window list")
        check_equal(s.desktop.client_geometry(main), where, "the main window where it was")
        s.in_front(main)
        check("Normal" in s.window_state(main), f"the main window's state: {s.window_state(main)}")

        s.click_icon()
        s.desktop.wait_no_window(MAIN_TITLE)
        s.choose("Configuración")
        conf = s.desktop.wait_window(CONF_TITLE)
        s.desktop.key(conf, "alt+F4")
        s.desktop.wait_no_window(CONF_TITLE)
        s.folder.mark()
        s.choose("Siguiente")
        check_equal(quote_of(s.folder.wait_rewritten()), QUOTES[0], "Siguiente with every window away")

        s.click_icon()
        s.desktop.wait_window(MAIN_TITLE)
        s.in_front(main)
        s.desktop.key(main, "alt+F4")
        check_equal(s.program.wait_exit(), 0, "exit status after closing the main window")


@cases("", "second_start")
def login(case=""):
    """Started with --tray, as the start at login does, the program shows its
    icon and never maps its main window; a click on the icon (or a second
    start in the same folder, which ends with 0) shows it."""
    folder = sample_folder()
    with TraySession(args=["--tray"], folder=folder) as s, MapWatch(s.desktop) as maps:
        s.icon()
        s.tooltip(line_text(quote_of(s.folder.read("firma.txt"))))
        maps.sync()
        check_equal(s.main_shown(), [], "main windows on the screen")
        if case == "second_start":
            second = s.start_program()
            check_equal(second.wait_exit(), 0, "exit status of the second start")
            check("already running" in second.output(), f"the second start says: {second.output()!r}")
        else:
            s.click_icon()
        main = s.desktop.wait_window(MAIN_TITLE)
        check_equal(s.desktop.client_geometry(main)[:2], (44, 102), "the main window at its place")
        s.in_front(main)


@cases("", "login")
def no_tray(case=""):
    """Without a notification area the program is as it always was, with
    --tray or without: its main window shown, no other window, and minimising
    minimises it (still on the window list)."""
    with TraySession(tray=False, args=["--tray"] if case else []) as s:
        main = s.desktop.wait_window(MAIN_TITLE)
        check_equal(s.program_windows(), [main], "the program's windows on the screen")
        s.desktop.tool("xdotool", "windowminimize", "--sync", str(main))
        wait_until(lambda: "Iconic" in s.window_state(main), "the main window minimised")
        check(main in s.client_list(), "the minimised window stays on the window list")
        s.desktop.tool("xdotool", "windowactivate", "--sync", str(main))
        wait_until(lambda: "Normal" in s.window_state(main), "the main window restored")
        s.desktop.key(main, "Escape")
        check_equal(s.program.wait_exit(), 0, "exit status after Esc")
        check_equal(s.program.output(), "", "the program's output")


def under_error_box():
    """Under an error box the icon holds still: a right click opens no menu,
    a click neither hides nor shows a window; closing the box ends with 1."""
    with TraySession() as s:
        s.desktop.wait_window(MAIN_TITLE)
        s.icon()
        library = s.folder.read("biblio.vlr")
        os.remove(s.folder.file("biblio.vlr"))
        s.choose("Siguiente")
        box = s.desktop.wait_window(ERROR_TITLE)
        s.folder.write("biblio.vlr", library)
        os.remove(s.folder.file("sign.vlr"))
        s.folder.mark()
        before = s.folder.snapshot()
        shown = s.program_windows()
        s.click_icon(3)
        s.click_icon(1)
        time.sleep(1)
        check_equal(s.program_windows(), shown, "the program's windows after the clicks")
        check_equal(s.folder.snapshot(), before, "the data folder under the box")
        check(s.program.running(), "the program waits for the box to be closed")
        s.desktop.key(box, "Return")
        check_equal(s.program.wait_exit(), 1, "exit status once the box is closed")
        check_equal(s.folder.snapshot(), before, "the data folder at the end")

# --- StatusNotifierItem: waybar's tray on sway --------------------------------

SNI_CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_client.py")
WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": 28, "modules-right": ["tray"],
                 "tray": {"icon-size": 22, "spacing": 4}}


class SniSession:
    """sway with waybar, whose tray is a StatusNotifierItem host (and watcher),
    a D-Bus session with its accessibility bus, and the program natively on
    Wayland on a sample folder, its main window up."""

    def __init__(self, folder=None):
        if not shutil.which("waybar"):
            raise Skip("needs waybar (scripts/test.sh installs it)")
        self.folder = folder

    def __enter__(self):
        self.sway = Sway().__enter__()
        try:
            self.a11y = AccessibleSession(self.sway).__enter__()
            config = os.path.join(self.sway.runtime, "waybar.json")
            with open(config, "w") as f:
                json.dump(WAYBAR_CONFIG, f)
            os.chmod(config, 0o644)
            self.waybar_log = tempfile.TemporaryFile()
            self.waybar = start(self.sway.wrap(["waybar", "-c", config]), env=self.a11y.env(),
                                stdout=self.waybar_log, stderr=subprocess.STDOUT)
            wait_until(self._host_up, "waybar's tray to be a host of the watcher")
            self.folder = self.folder or sample_folder()
            give(self.folder, self.sway.user)
            self.program = Program(self.sway, self.sway.reachable(program_binary()), self.folder,
                                   **self.a11y.program_env())
            self.sway.wait_view(MAIN_TITLE, self.program.process.pid)
        except BaseException as error:
            self.__exit__(type(error), error, None)
            raise
        return self

    def _host_up(self):
        out = self.sway.tool("gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                             "--object-path", "/StatusNotifierWatcher", "--method",
                             "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                             "IsStatusNotifierHostRegistered", check_status=False, env=self.a11y.env())
        return "true" in out

    def __exit__(self, *exc):
        if hasattr(self, "program"):
            self.program.stop()
        if hasattr(self, "waybar"):
            stop(self.waybar)
            if exc and exc[0] is not None:
                self.waybar_log.seek(0)
                sys.stdout.write("waybar's output:\n" + self.waybar_log.read().decode(errors="replace")[-2000:])
        if hasattr(self, "a11y"):
            self.a11y.__exit__()
        self.sway.__exit__(*exc)
        return False

    def sni(self, *args):
        done = subprocess.run(self.sway.wrap(["/usr/bin/python3", "-B", self.sway.reachable(SNI_CLIENT),
                                              *args]),
                              env=self.a11y.env(), capture_output=True, text=True, timeout=WAIT)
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

    def views(self):
        return sorted(v["name"] for v in self.sway.views())


def sni_item():
    """The icon registered with the watcher as the program's one item, with its
    drawing in four sizes, the quote on show as its tooltip and the four
    buttons' captions in its menu; a click on Siguiente sent over D-Bus shows
    the next quote, in firma.txt and in the tooltip; a click on the icon puts
    the main window away and brings it back; Configuración and Acerca de...
    open their windows; Salir ends the program with 0."""
    with SniSession() as s:
        item = s.wait_item(lambda i: i["menu"], "the program's item with its menu")
        check(item["host"], "a host is registered with the watcher")
        check_equal(item["icon_sizes"], [[s, s] for s in (16, 22, 24, 32, 44, 48, 64)], "the icon's sizes")
        check_equal(item["status"], "Active", "the item's status")
        check_equal([i["label"] for i in item["menu"]],
                    ["_Siguiente", "_Configuración", "_Acerca de...", "_Salir"],
                    "the menu's labels (an underscore before the access key)")
        check(all(i["enabled"] and i["visible"] and i["type"] == "standard" for i in item["menu"]),
              f"every item enabled and shown: {item['menu']}")
        shown = line_text(quote_of(s.folder.read("firma.txt")))
        check_equal(item["tooltip"]["title"], shown, "the tooltip, as firma.txt's quote")

        s.folder.mark()
        s.sni("click", "Siguiente")
        check_equal(quote_of(s.folder.wait_rewritten()), QUOTES[0], "the quote after Siguiente")
        s.wait_item(lambda i: i["tooltip"]["title"] == line_text(QUOTES[0]),
                    "the tooltip to show the new quote")

        s.sni("activate")
        s.sway.wait_no_view(MAIN_TITLE)
        check(s.program.running(), "the program runs on with its window put away")
        s.sni("activate")
        s.sway.wait_view(MAIN_TITLE, s.program.process.pid)

        s.sni("click", "Configuración")
        s.sway.wait_view(CONF_TITLE, s.program.process.pid)
        s.sni("click", "Acerca de...")
        s.sway.wait_view(ABOUT_TITLE, s.program.process.pid)
        s.folder.mark()
        try:
            s.sni("click", "Salir")
        except Failure as failure:
            # The program ends at once, without answering the host's call.
            check("NoReply" in str(failure), f"the click on Salir: {failure}")
        check_equal(s.program.wait_exit(), 0, "exit status after Salir from the menu")
        check_equal(s.folder.read("firma.txt"), b"marker\r\n", "firma.txt after the end")


def sni_error_box():
    """Under an error box every item of the menu, and a click on the icon,
    sent over D-Bus as a host sends them, do nothing: no file changes, no
    window opens or goes, the program does not end; closing the box ends it
    with 1."""
    with SniSession() as s:
        s.wait_item(lambda i: i["menu"], "the program's item with its menu")
        library = s.folder.read("biblio.vlr")
        os.remove(s.folder.file("biblio.vlr"))
        s.sni("click", "Siguiente")
        s.sway.wait_view(ERROR_TITLE, s.program.process.pid)
        s.folder.write("biblio.vlr", library)
        os.remove(s.folder.file("sign.vlr"))
        s.folder.mark()
        before = s.folder.snapshot()
        for label in ITEMS:
            s.sni("click", label)
        s.sni("activate")
        # Each call is answered once the program has handled it; one more look
        # makes sure the last one has run.
        s.item()
        check_equal(s.folder.snapshot(), before, "the data folder under the box")
        check_equal(s.views(), sorted([MAIN_TITLE, ERROR_TITLE]), "the windows under the box")
        check(s.program.running(), "the program waits for the box to be closed")
        box_buttons = wait_until(lambda: buttons(s.a11y.tree(), ERROR_TITLE), "the error box's button")
        s.a11y.press(ERROR_TITLE, box_buttons[0])
        check_equal(s.program.wait_exit(), 1, "exit status once the box is closed")
        check_equal(s.folder.snapshot(), before, "the data folder at the end")

SCENARIOS = {
    "icon_and_menu": icon_and_menu,
    "salir": salir,
    "siguiente_and_tick": siguiente_and_tick,
    "put_away": put_away,
    "login": login,
    "no_tray": no_tray,
    "under_error_box": under_error_box,
    "sni_item": sni_item,
    "sni_error_box": sni_error_box,
}

if __name__ == "__main__":
    sys.exit(run(SCENARIOS))
