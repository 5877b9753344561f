# SPDX-License-Identifier: GPL-3.0-or-later
"""The notification area that is not there when the program starts, as at a
login where the panel comes some seconds after the programs started with the
session; that goes, comes back, or passes from one panel to another. On X11
the panels that hold the system tray (trayer, tint2, xfce4-panel) under openbox; on
Wayland waybar's tray on sway, a StatusNotifierItem host, read and clicked
over D-Bus as a host does (sni_client.py). The icon appears wherever a panel
is, the window is never put away where no panel shows the icon, and a double
click leaves the window where its first click put it."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import pytest

from notification_area import SNI_CLIENT, TRAY_SELECTION, WAYBAR_CONFIG, selection_owner, start_trayer
from program import MAIN_TITLE, WAIT, Failure, descendants, start, stop, wait_until
from samples import sample_folder
from xdisplay import MapWatch

pytestmark = pytest.mark.ctest("late_tray_{name}")
AREA_WAIT = 10.0  # seconds: how long a start with --tray waits for a notification area
PANEL_LATE = 3.0  # seconds: the panel after the program, as at an Xfce login
DOUBLE_CLICK = 0.6  # seconds: Qt's double-click time (400 ms) and a margin


# --- X11: the system tray --------------------------------------------------------


def start_tint2(desktop):
    """tint2 with its systray (Debian's own configuration), once it holds the system tray."""
    panel = start(["tint2", "-c", "/etc/xdg/tint2/tint2rc"], env=desktop.env(),
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: selection_owner(desktop.display, TRAY_SELECTION), "tint2 to hold the system tray")
    except BaseException:
        stop(panel)
        raise
    return panel


def start_xfce4_panel(desktop, bus):
    """xfce4-panel with Debian's default layout (its notification area among
    its plugins), on the session bus its settings daemon is started on, once
    it holds the system tray."""
    channel = os.path.join(desktop.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(channel, exist_ok=True)
    shutil.copyfile("/etc/xdg/xfce4/panel/default.xml", os.path.join(channel, "xfce4-panel.xml"))
    panel = start(["xfce4-panel", "--disable-wm-check"], env=bus.env(),
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: selection_owner(desktop.display, TRAY_SELECTION), "xfce4-panel to hold the system tray")
    except BaseException:
        stop(panel)
        raise
    return panel


# Each panel: how it is started (on the desktop and, for Xfce's, on the
# session bus its settings come through), and its window's class.
XEMBED_PANELS = {"trayer": (lambda desktop, bus: start_trayer(desktop), r'\("panel" "trayer"\)'),
                 "tint2": (lambda desktop, bus: start_tint2(desktop), r'\("tint2" "Tint2"\)'),
                 "xfce4-panel": (start_xfce4_panel, r'\("xfce4-panel" "Xfce4-panel"\)')}


def shows_main(desktop):
    """What MapWatch records of each window mapped: whether it is (openbox's
    frame of) the main window."""
    def main_in(window):
        tree = desktop.tool("xwininfo", "-tree", "-id", hex(window), check_status=False)
        return f'"{MAIN_TITLE}":' in tree
    return main_in


class LateTray:
    """The program on an X display with openbox and no tray yet; the panel
    started, killed and started again when the scenario says."""

    def __init__(self, desktop, stack, panel="trayer", args=(), panel_first=False, bus=None):
        self.desktop, self.stack, self.bus = desktop, stack, bus
        self.start_panel, self.panel_class = XEMBED_PANELS[panel]
        self.panel = None
        if panel_first:
            self.open_panel()
        # Every window mapped from before the program starts.
        self.maps = stack.enter_context(MapWatch(desktop, on_map=shows_main(desktop)))
        self.folder = sample_folder()
        self.program = desktop.run(self.folder, args=args,
                                   **({"DBUS_SESSION_BUS_ADDRESS": bus.address} if bus else {}))
        wait_until(lambda: os.path.exists(self.folder.file("firma.txt")), "firma.txt")

    def open_panel(self):
        self.panel = self.start_panel(self.desktop, self.bus)
        self.stack.callback(stop, self.panel)

    def kill_panel(self):
        self.panel.kill()
        self.panel.wait()
        wait_until(lambda: not selection_owner(self.desktop.display, TRAY_SELECTION), "the tray to go")

    def icon(self, timeout=WAIT):
        """The program's window inside the panel, and its geometry, once embedded and shown."""
        def embedded():
            found, panel_depth = [], None
            for line in self.desktop.tool("xwininfo", "-root", "-tree").splitlines():
                listed = re.match(r"^(\s+)(0x[0-9a-f]+) ", line)
                if not listed:
                    continue
                depth = len(listed.group(1))
                if panel_depth is not None and depth <= panel_depth:
                    panel_depth = None
                if re.search(self.panel_class, line):
                    panel_depth = depth
                elif panel_depth is not None and '("frasalinda" "frasalinda")' in line:
                    found.append(int(listed.group(2), 16))
            if len(found) != 1:
                return None
            if "IsViewable" not in self.desktop.tool("xwininfo", "-id", str(found[0]), check_status=False):
                return None
            return found[0]
        window = wait_until(embedded, "the icon embedded in the panel", timeout)
        return window, self.desktop.client_geometry(window)

    def click_icon(self, repeat=1):
        _, (x, y, width, height) = self.icon()
        self.desktop.tool("xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                          "click", "--repeat", str(repeat), "--delay", "80", "1")

    def main_mapped(self):
        """Whether the main window has been mapped at all so far."""
        self.maps.sync()
        return any(main for _, main in self.maps.windows())

    def main(self):
        shown = self.desktop.windows(MAIN_TITLE)
        return shown[0] if shown else None

    def client_list(self):
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.desktop.tool(
            "xprop", "-root", "_NET_CLIENT_LIST"))]

    def state(self, window):
        return self.desktop.tool("xprop", "-id", str(window), "WM_STATE", check_status=False)

    def put_away(self, main):
        """Minimised, with a panel there: unmapped and off the window list."""
        self.desktop.tool("xdotool", "windowminimize", "--sync", str(main))
        wait_until(lambda: self.main() is None and main not in self.client_list(),
                   "the main window put away, off the window list")

    def minimised_in_place(self, main):
        """Minimised with no panel: iconic, and still on the window list."""
        self.desktop.tool("xdotool", "windowminimize", "--sync", str(main))
        wait_until(lambda: "Iconic" in self.state(main), "the main window minimised")
        time.sleep(1)  # a put-away would unmap it within this
        assert "Iconic" in self.state(main), "the main window stays minimised, not put away"
        assert main in self.client_list(), "the minimised window stays on the window list"
        self.desktop.tool("xdotool", "windowactivate", "--sync", str(main))
        wait_until(lambda: "Normal" in self.state(main), "the main window restored")


@pytest.fixture
def late_tray(x_display, screen_reader, stack):
    """late_tray(panel="trayer", args=(), panel_first=False): the program
    first, no panel yet unless panel_first (LateTray); Xfce's panel and the
    program on a session bus."""
    def open_late(panel="trayer", args=(), panel_first=False):
        if not shutil.which(panel):
            pytest.skip(f"needs {panel} (scripts/test.sh installs it)")
        desktop = x_display(window_manager=True)
        bus = screen_reader(desktop) if panel == "xfce4-panel" else None
        return LateTray(desktop, stack, panel, args, panel_first, bus)
    return open_late



@pytest.mark.parametrize("panel", XEMBED_PANELS)
def test_login_panel_late(late_tray, panel):
    """Started with --tray, the panel a few seconds later: the main window is
    never mapped, the icon appears in the panel once it is there, and a click
    on it shows the window."""
    s = late_tray(panel, args=["--tray"])
    time.sleep(PANEL_LATE)
    s.open_panel()
    s.icon()
    time.sleep(AREA_WAIT - PANEL_LATE + 1)  # past the wait
    assert not s.main_mapped(), "the main window mapped before the click"
    s.click_icon()
    main = s.desktop.wait_window(MAIN_TITLE)
    assert s.desktop.client_geometry(main)[:2] == (44, 102), "the main window at its place"


def test_login_no_panel(late_tray):
    """Started with --tray and no panel ever: the window waits for one a
    bounded time, then shows as it always did, and minimises in place."""
    s = late_tray(args=["--tray"])
    started = time.monotonic()
    time.sleep(PANEL_LATE)
    assert not s.main_mapped(), "the main window mapped before the wait was over"
    main = s.desktop.wait_window(MAIN_TITLE, timeout=AREA_WAIT + WAIT)
    assert time.monotonic() - started < AREA_WAIT + 5, "the window shown soon after the wait"
    s.minimised_in_place(main)
    s.desktop.key(main, "Escape")
    assert s.program.wait_exit() == 0, "exit status after Esc"


def test_panel_killed_and_back(late_tray):
    """The panel there, then killed, then started again: the window put away
    in it comes back when it goes; with no panel minimising minimises in
    place; with the panel back the icon is there again and minimising puts
    the window away, a click brings it back."""
    s = late_tray(panel_first=True)
    s.icon()
    main = s.desktop.wait_window(MAIN_TITLE)
    s.put_away(main)

    s.kill_panel()
    assert s.desktop.wait_window(MAIN_TITLE) == main, "the main window back when the panel went"
    wait_until(lambda: main in s.client_list(), "the main window on the window list")
    s.minimised_in_place(main)

    s.open_panel()
    s.icon()
    s.put_away(main)
    s.click_icon()
    assert s.desktop.wait_window(MAIN_TITLE) == main, "the main window brought back by a click"
    assert s.program.running(), "the program runs on"


@pytest.mark.parametrize("start_away", [False, True], ids=["in_front", "away"])
def test_xembed_double_click(late_tray, start_away):
    """A double click on the icon in an X11 tray leaves the window where its
    first click put it: away when it was in front, in front when it was away."""
    s = late_tray(panel_first=True)
    s.icon()
    main = s.desktop.wait_window(MAIN_TITLE)
    if start_away:
        s.put_away(main)
    else:
        s.desktop.focus(main)
    s.click_icon(repeat=2)
    time.sleep(DOUBLE_CLICK + 0.5)
    if start_away:
        assert s.main() == main, "the main window shown after a double click"
    else:
        assert s.main() is None, "the main window away after a double click"


# --- Wayland: StatusNotifierItem hosts ----------------------------------------------


class LateSni:
    """sway and the program on it, natively on Wayland, on the session bus of a
    screen reader's buses; waybar's tray (a StatusNotifierItem host and the
    hosts' registry) started and ended when the scenario says."""

    def __init__(self, sway, reader, stack, args=(), panel_first=False):
        self.sway, self.reader, self.stack = sway, reader, stack
        self.config = os.path.join(sway.runtime, "waybar.json")
        with open(self.config, "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        os.chmod(self.config, 0o644)
        self.panels = []
        if panel_first:
            self.open_panel()
        self.folder = sample_folder()
        sway.give(self.folder)
        self.program = sway.run(self.folder, args=args, **reader.program_env())
        wait_until(lambda: os.path.exists(self.folder.file("firma.txt")), "firma.txt")

    def open_panel(self, host_up=True):
        log = tempfile.TemporaryFile()
        panel = start(self.sway.wrap(["waybar", "-c", self.config]), env=self.reader.env(),
                      stdout=log, stderr=subprocess.STDOUT)
        self.stack.callback(stop, panel)
        self.panels.append(panel)
        if host_up:
            wait_until(self.host_up, "waybar's tray to be a host of the registry")
        return panel

    def registry_owner(self):
        out = self.sway.tool("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.GetNameOwner", "org.kde.StatusNotifierWatcher",
                             check_status=False, env=self.reader.env())
        found = re.search(r"'(:[0-9.]+)'", out)
        return found.group(1) if found else None

    def host_up(self):
        out = self.sway.tool("gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                             "--object-path", "/StatusNotifierWatcher", "--method",
                             "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                             "IsStatusNotifierHostRegistered", check_status=False, env=self.reader.env())
        return "true" in out

    def sni(self, *args):
        done = subprocess.run(self.sway.wrap(["/usr/bin/python3", "-B", self.sway.reachable(SNI_CLIENT),
                                              *args]),
                              env=self.reader.env(), capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Failure(f"sni_client.py {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def item(self, timeout=WAIT):
        """The program's item, once registered with its menu."""
        def look():
            try:
                item = json.loads(self.sni("item"))
            except Failure:
                return None
            return item if item["menu"] else None
        return wait_until(look, "the program's item registered, with its menu", timeout)

    def main_views(self):
        family = descendants(self.program.process.pid)
        return [v for v in self.sway.views() if v.get("name") == MAIN_TITLE and v.get("pid") in family]


@pytest.fixture
def late_sni(sway, screen_reader, stack):
    """late_sni(args=(), panel_first=False): the program on sway, no panel
    yet unless panel_first (LateSni)."""
    def open_late(args=(), panel_first=False):
        if not shutil.which("waybar"):
            pytest.skip("needs waybar (scripts/test.sh installs it)")
        desktop = sway()
        return LateSni(desktop, screen_reader(desktop), stack, args, panel_first)
    return open_late


@pytest.mark.wayland
def test_sni_login_panel_late(late_sni):
    """Started with --tray, waybar a few seconds later: the item registers
    with it, its tooltip the quote, and the main window never shows until
    the icon is clicked."""
    s = late_sni(args=["--tray"])
    time.sleep(PANEL_LATE)
    s.open_panel()
    item = s.item()
    assert item["tooltip"]["title"], "the tooltip shows the quote"
    time.sleep(AREA_WAIT - PANEL_LATE + 1)  # past the wait
    assert s.main_views() == [], "the main window shown before the click"
    s.sni("activate")
    s.sway.wait_view(MAIN_TITLE, s.program.process.pid)


@pytest.mark.wayland
def test_sni_panel_gone_and_back(late_sni):
    """The window put away in waybar's tray comes back when waybar ends; waybar
    started again, the item registers with it again and the window can be
    put away there."""
    s = late_sni(panel_first=True)
    panel = s.panels[0]
    s.item()
    s.sway.wait_view(MAIN_TITLE, s.program.process.pid)
    s.sni("activate")
    s.sway.wait_no_view(MAIN_TITLE)

    stop(panel)
    view = s.sway.wait_view(MAIN_TITLE, s.program.process.pid)
    s.sway.focus(view)
    s.open_panel()
    s.item()
    time.sleep(DOUBLE_CLICK)
    s.sni("activate")  # in front: put away
    s.sway.wait_no_view(MAIN_TITLE)
    assert s.program.running(), "the program runs on"


@pytest.mark.wayland
def test_sni_panels_hand_over(late_sni):
    """A second panel takes the hosts' registry over from the first with no
    moment between (waybar replaces the one that holds it): the item
    registers with the second, stays there when the first ends, and the
    window put away stays reachable."""
    s = late_sni(panel_first=True)
    first = s.panels[0]
    s.item()
    first_owner = s.registry_owner()
    s.open_panel(host_up=False)
    wait_until(lambda: s.registry_owner() not in (None, first_owner), "the second panel to take the registry")
    s.item()
    stop(first)
    time.sleep(1)
    s.item()
    s.sni("activate")
    s.sway.wait_no_view(MAIN_TITLE)
    time.sleep(DOUBLE_CLICK)
    s.sni("activate")
    s.sway.wait_view(MAIN_TITLE, s.program.process.pid)


@pytest.mark.wayland
@pytest.mark.parametrize("start_away", [False, True], ids=["in_front", "away"])
def test_sni_double_click(late_sni, start_away):
    """A host that sends one activation for each click: two within the
    double-click time leave the window where the first put it, no flash."""
    s = late_sni(panel_first=True)
    s.item()
    s.sway.wait_view(MAIN_TITLE, s.program.process.pid)
    if start_away:
        s.sni("activate")
        s.sway.wait_no_view(MAIN_TITLE)
        time.sleep(DOUBLE_CLICK)
    s.sni("activate", "2")
    time.sleep(DOUBLE_CLICK + 0.5)
    assert bool(s.main_views()) == start_away, "the main window where the first click put it"

