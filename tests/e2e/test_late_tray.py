# SPDX-License-Identifier: GPL-3.0-or-later
"""The notification area that is not there when the program starts, as at a
login where the panel comes some seconds after the programs started with the
session; that goes, comes back, or passes from one panel to another. On X11
the panels that hold the system tray (trayer, tint2, xfce4-panel) under
openbox, and LXQt's panel, a StatusNotifierItem host; on Wayland waybar's
tray on sway, another. The items are read and clicked over D-Bus as a host
does (sni_client.py). The icon appears
wherever a panel is, the window is never put away where no panel shows the
icon, and a double click leaves the window where its first click put it.
Each scenario is a session.Session whose back end starts the panel when the
scenario says; but a whole Xfce login (xfce4-session as the test user)
starts its panel and the program's autostart entry itself."""

import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

from notification_area import (DOUBLE_CLICK, PROGRAM_CLASS, TRAY_SELECTION, TRAYER_CLASS, WAYBAR_CONFIG,
                               StatusNotifier, XembedTray, selection_owner, start_tray_panel, start_trayer,
                               windows_in_panel)
from program import (MAIN_TITLE, POLL, WAIT, DataFolder, Failure, Program, descendants, firma, line_text,
                     program_binary, quote_of, split_lines, start, start_bus, stop, wait_until, written_quote,
                     written_style)
from session import Session
from wayland import APP_ID
from users import end_processes
from xdisplay import MapWatch, XDisplay

pytestmark = pytest.mark.ctest("late_tray_{name}")
AREA_WAIT = 10.0  # seconds: how long a start with --tray waits for a notification area
PANEL_LATE = 3.0  # seconds: the panel after the program, as at an Xfce login


# --- X11: the system tray --------------------------------------------------------


def start_tint2(desktop):
    """tint2 with its systray (Debian's own configuration), once it holds the system tray."""
    return start_tray_panel(["tint2", "-c", "/etc/xdg/tint2/tint2rc"], desktop, desktop.env(), "tint2")


def start_xfce4_panel(desktop, bus):
    """xfce4-panel with Debian's default layout (its notification area among
    its plugins), on the session bus its settings daemon is started on, once
    it holds the system tray."""
    channel = os.path.join(desktop.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(channel, exist_ok=True)
    shutil.copyfile("/etc/xdg/xfce4/panel/default.xml", os.path.join(channel, "xfce4-panel.xml"))
    return start_tray_panel(["xfce4-panel", "--disable-wm-check"], desktop, bus.env(), "xfce4-panel")


# Each panel: how it is started (on the desktop and, for Xfce's, on the
# session bus its settings come through), and its window's class.
XEMBED_PANELS = {"trayer": (lambda desktop, bus: start_trayer(desktop), TRAYER_CLASS),
                 "tint2": (lambda desktop, bus: start_tint2(desktop), r'\("tint2" "Tint2"\)'),
                 "xfce4-panel": (start_xfce4_panel, r'\("xfce4-panel" "Xfce4-panel"\)')}


def shows_main(desktop):
    """What MapWatch records of each window mapped: whether it is (openbox's
    frame of) the main window."""
    def main_in(window):
        tree = desktop.tool("xwininfo", "-tree", "-id", hex(window), check_status=False)
        return f'"{MAIN_TITLE}":' in tree
    return main_in


class LatePanel(XembedTray):
    """The icon in a panel on X11 (openbox) that the scenario starts when it
    wants one (first, with panel_first), kills and starts again; every window
    mapped from before the program starts is watched."""

    def __init__(self, panel="trayer", panel_first=False):
        super().__init__(start_area=False)
        self.kind, self.panel_first = panel, panel_first
        self.start_panel, self.panel_class = XEMBED_PANELS[panel]
        self.panel = None

    def prepare(self):
        if not shutil.which(self.kind):
            pytest.skip(f"needs {self.kind} (scripts/test.sh installs it)")
        desktop = self.session.desktop
        self.maps = MapWatch(desktop, on_map=shows_main(desktop)).__enter__()
        desktop.own(self.maps.process, "xev")
        if self.panel_first:
            self.open_panel()

    def open_panel(self):
        desktop = self.session.desktop
        self.panel = desktop.own(self.start_panel(desktop, self.session.reader), self.kind)

    def kill_panel(self):
        self.panel.kill()
        self.panel.wait()
        wait_until(lambda: not selection_owner(self.session.desktop.display, TRAY_SELECTION),
                   "the tray to go")

    def embedded(self):
        """The program's window inside the panel once embedded and shown, else None."""
        desktop = self.session.desktop
        found = windows_in_panel(desktop, self.panel_class, PROGRAM_CLASS)
        if len(found) != 1:
            return None
        if "IsViewable" not in desktop.tool("xwininfo", "-id", str(found[0]), check_status=False):
            return None
        return found[0]

    def icon(self, timeout=WAIT):
        """The program's window inside the panel, and its geometry, once embedded and shown."""
        window = wait_until(self.embedded, "the icon embedded in the panel", timeout)
        return window, self.session.desktop.client_geometry(window)

    def double_click_icon(self):
        _, (x, y, width, height) = self.icon()
        self.session.desktop.tool("xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                                  "click", "--repeat", "2", "--delay", "80", "1")
        self.last_click = time.monotonic()

    def main_mapped(self):
        """Whether the main window has been mapped at all so far."""
        self.maps.sync()
        return any(main for _, main in self.maps.windows())

    def put_away(self, main):
        """Minimised, with a panel there: unmapped and off the window list."""
        desktop = self.session.desktop
        desktop.tool("xdotool", "windowminimize", "--sync", str(main))
        wait_until(lambda: not desktop.windows(MAIN_TITLE) and main not in desktop.client_list(),
                   "the main window put away, off the window list")

    def minimised_in_place(self, main):
        """Minimised with no panel: iconic, and still on the window list."""
        desktop = self.session.desktop
        desktop.tool("xdotool", "windowminimize", "--sync", str(main))
        wait_until(lambda: "Iconic" in desktop.window_state(main), "the main window minimised")
        time.sleep(1)  # a put-away would unmap it within this
        assert "Iconic" in desktop.window_state(main), "the main window stays minimised, not put away"
        assert main in desktop.client_list(), "the minimised window stays on the window list"
        desktop.tool("xdotool", "windowactivate", "--sync", str(main))
        wait_until(lambda: "Normal" in desktop.window_state(main), "the main window restored")


@pytest.fixture
def late_tray(x_display, screen_reader):
    """late_tray(panel="trayer", args=(), panel_first=False): the program on
    an X display, no panel yet unless panel_first (a Session through
    LatePanel); Xfce's panel and the program on a session bus."""
    def open_late(panel="trayer", args=(), panel_first=False):
        desktop = x_display(window_manager=True)
        reader = screen_reader(desktop) if panel == "xfce4-panel" else None
        return Session(desktop, LatePanel(panel, panel_first), reader, args=args)
    return open_late


@pytest.mark.parametrize("panel", XEMBED_PANELS)
def test_login_panel_late(late_tray, panel):
    """Started with --tray, the panel a few seconds later: the main window is
    never mapped, the icon appears in the panel once it is there, and a click
    on it shows the window."""
    s = late_tray(panel, args=["--tray"])
    time.sleep(PANEL_LATE)
    s.via.open_panel()
    s.via.icon()
    time.sleep(AREA_WAIT - PANEL_LATE + 1)  # past the wait
    assert not s.via.main_mapped(), "the main window mapped before the click"
    s.via.click_icon()
    main = s.desktop.wait_window(MAIN_TITLE)
    assert s.desktop.client_geometry(main)[:2] == (44, 102), "the main window at its place"


def test_login_no_panel(late_tray):
    """Started with --tray and no panel ever: the window waits for one a
    bounded time, then shows as it always did, and minimises in place."""
    s = late_tray(args=["--tray"])
    started = time.monotonic()
    time.sleep(PANEL_LATE)
    assert not s.via.main_mapped(), "the main window mapped before the wait was over"
    main = s.desktop.wait_window(MAIN_TITLE, timeout=AREA_WAIT + WAIT)
    assert time.monotonic() - started < AREA_WAIT + 5, "the window shown soon after the wait"
    s.via.minimised_in_place(main)
    s.desktop.key(main, "Escape")
    assert s.program.wait_exit() == 0, "exit status after Esc"


def test_panel_killed_and_back(late_tray):
    """The panel there, then killed, then started again: the window put away
    in it comes back when it goes; with no panel minimising minimises in
    place; with the panel back the icon is there again and minimising puts
    the window away, a click brings it back."""
    s = late_tray(panel_first=True)
    s.via.icon()
    main = s.desktop.wait_window(MAIN_TITLE)
    s.via.put_away(main)

    s.via.kill_panel()
    assert s.desktop.wait_window(MAIN_TITLE) == main, "the main window back when the panel went"
    wait_until(lambda: main in s.desktop.client_list(), "the main window on the window list")
    s.via.minimised_in_place(main)

    s.via.open_panel()
    s.via.icon()
    s.via.put_away(main)
    s.via.click_icon()
    assert s.desktop.wait_window(MAIN_TITLE) == main, "the main window brought back by a click"
    assert s.program.running(), "the program runs on"


@pytest.mark.parametrize("start_away", [False, True], ids=["in_front", "away"])
def test_xembed_double_click(late_tray, start_away):
    """A double click on the icon in an X11 tray leaves the window where its
    first click put it: away when it was in front, in front when it was away."""
    s = late_tray(panel_first=True)
    s.via.icon()
    main = s.desktop.wait_window(MAIN_TITLE)
    if start_away:
        s.via.put_away(main)
    else:
        s.desktop.focus(main)
    s.via.double_click_icon()
    time.sleep(DOUBLE_CLICK + 0.5)
    shown = s.desktop.windows(MAIN_TITLE)
    if start_away:
        assert shown == [main], "the main window shown after a double click"
    else:
        assert shown == [], "the main window away after a double click"


# --- X11: LXQt's panel, a StatusNotifierItem host there at the start ------------------


class LxqtPanel(StatusNotifier):
    """The item in LXQt's panel on X11: lxqt-panel (its statusnotifier plugin a
    host, and the hosts' registry) started before the program with LXQt's
    default layout, on the session reader's bus, which the program shares;
    the icon clicked over D-Bus as the panel sends its clicks."""

    def prepare(self):
        if not shutil.which("lxqt-panel"):
            pytest.skip("needs lxqt-panel (scripts/test.sh installs it)")
        desktop = self.session.desktop
        config = os.path.join(desktop.home, ".config", "lxqt")
        os.makedirs(config, exist_ok=True)
        shutil.copyfile("/usr/share/lxqt/panel.conf", os.path.join(config, "panel.conf"))
        self.panel = desktop.own(start(["lxqt-panel"], env=self.session.reader.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), "lxqt-panel")
        wait_until(self._host_up, "lxqt-panel to be a host of the watcher")

    def kill_panel(self):
        self.panel.kill()
        self.panel.wait()

    def registered(self):
        return self.wait_item(lambda item: item["menu"], "the program's item registered, with its menu")


@pytest.fixture
def lxqt(x_display, screen_reader):
    """The program on an X display beside lxqt-panel (a Session through LxqtPanel)."""
    desktop = x_display(window_manager=True)
    return Session(desktop, LxqtPanel(), screen_reader(desktop))


def test_lxqt_panel_gone(lxqt):
    """The window put away in LXQt's panel (a click on the item) comes back
    when the panel ends, and then minimises in place."""
    s = lxqt
    assert s.via.registered()["title"] == "Frasalinda", "the item's title"
    s.desktop.focus(s.main)
    s.via.sni("activate")
    s.desktop.wait_no_window(MAIN_TITLE)
    s.via.kill_panel()
    assert s.desktop.wait_window(MAIN_TITLE) == s.main, "the main window back when the panel went"
    s.desktop.tool("xdotool", "windowminimize", "--sync", str(s.main))
    wait_until(lambda: "Iconic" in s.desktop.window_state(s.main), "the main window minimised")
    time.sleep(1)
    assert s.main in s.desktop.client_list(), "the minimised window stays on the window list"


def activate_twice(s, start_away, wait_gone):
    """Two activations within the double-click time, as a host sends them for
    a double click; with start_away, after one that put the window away (and
    wait_gone saw it go); then the double-click time left to pass."""
    if start_away:
        s.via.sni("activate")
        wait_gone()
        time.sleep(DOUBLE_CLICK)
    s.via.sni("activate", "2")
    time.sleep(DOUBLE_CLICK + 0.5)


@pytest.mark.parametrize("start_away", [False, True], ids=["in_front", "away"])
def test_lxqt_double_click(lxqt, start_away):
    """LXQt's panel sends one activation for each click: two within the
    double-click time leave the window where the first put it."""
    s = lxqt
    assert s.via.registered()["title"] == "Frasalinda", "the item's title"
    s.desktop.focus(s.main)
    activate_twice(s, start_away, lambda: s.desktop.wait_no_window(MAIN_TITLE))
    assert bool(s.desktop.windows(MAIN_TITLE)) == start_away, "the main window where the first click put it"


# --- X11: a whole Xfce login --------------------------------------------------------


def processes_with(entry):
    """Every process but this one whose environment holds entry ("NAME=value")."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if entry.encode() in f.read().split(b"\0"):
                    found.append(int(name))
        except OSError:
            continue
    return found


class XfceLogin(XDisplay):
    """Xvfb, and on it a user's Xfce login as a display manager starts one,
    as the test user in a home of its own: the user's session bus (as
    dbus-launch gives it at a login without systemd), then xfce4-session,
    which starts xfwm4, xfsettingsd and xfce4-panel (Debian's default layout,
    its notification area among the plugins), then the autostart entries."""

    def __init__(self, user):
        missing = [tool for tool in ("xfce4-session", "xfwm4", "xfce4-panel", "dbus-daemon", "setpriv")
                   if not shutil.which(tool)]
        if missing:
            pytest.skip(f"needs {', '.join(missing)} "
                        f"(scripts/test.sh installs {'it' if len(missing) == 1 else 'them'})")
        super().__init__()
        self.user = user
        # XDisplay's scratch folder is the runtime folder; the home is inside it.
        self.runtime, self.home = self.home, os.path.join(self.home, "home")
        os.mkdir(self.home)
        user.own(self.runtime)
        user.own(self.home)
        self.log = tempfile.TemporaryFile()
        self.bus = None

    def _start(self):
        super()._start()
        _, self.bus = start_bus(lambda args, **popen: self.spawn("dbus-daemon", args, env=self.env(), **popen))

    def env(self, **extra):
        # A display manager's environment: Debian's PATH for users, not the harness's.
        env = self.clean_env(DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                             USER=self.user.user, LOGNAME=self.user.user,
                             PATH="/usr/local/bin:/usr/bin:/bin:/usr/games")
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        env.update(extra)
        return env

    def wrap(self, args):
        return self.user.wrap(args)

    def reachable(self, path):
        return self.user.reachable(path, self.runtime)

    def give(self, folder):
        """The one data folder here is the launcher's, which it makes as the user."""

    def run(self, folder, binary=None, faketime=None, args=(), **env):
        """The login: start at login turned on by the user (the launcher's
        --autostart), then the session; the program as the session starts it
        from that entry, once it runs. folder must be the launcher's data
        folder; a login gives the program no other arguments and no fast
        clock. env (the screen reader's bus, accessibility on) goes into the
        login's environment, as a user with a screen reader has it."""
        assert folder.path == LauncherFolder(self.home).path and not args and not faketime, \
            "a login runs the program from its autostart entry alone"
        launcher = os.path.join(os.path.dirname(os.path.dirname(program_binary())), "frasalinda-launcher")
        if not os.path.exists(launcher):
            pytest.skip(f"no launcher beside the program: {launcher}")
        program = self.reachable(binary or program_binary())
        said = self.tool(self.reachable(launcher), "--autostart", env=self.env(FRASALINDA_PROGRAM=program))
        entry = os.path.join(self.home, ".config", "autostart", APP_ID + ".desktop")
        assert os.path.isfile(entry), f"frasalinda-launcher --autostart wrote no {entry}: {said!r}"
        self.logged_in = time.monotonic()
        self.spawn("xfce4-session", ["xfce4-session"], env=self.env(FRASALINDA_PROGRAM=program, **env),
                   stdout=self.log, stderr=subprocess.STDOUT)

        def started():
            for pid in processes_with(f"HOME={self.home}"):
                try:
                    if os.path.samefile(f"/proc/{pid}/exe", program):
                        return pid
                except OSError:
                    continue
            return None
        return LoginProgram(self, wait_until(started, "xfce4-session to start the program from its "
                                                      "autostart entry"))

    def log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def __exit__(self, *exc):
        super().__exit__(*exc)
        if exc and exc[0] is not None:
            print("the session's log, its last lines:\n" + "\n".join(self.log_text().splitlines()[-40:]))
        return False

    def _remove(self):
        # The session's own children end with it, but not what it started
        # beside them (ssh-agent, gpg-agent) nor the services its bus started:
        # everything that runs in this home ends with the login.
        end_processes(lambda: processes_with(f"HOME={self.home}"))
        shutil.rmtree(self.runtime, ignore_errors=True)


class LauncherFolder(DataFolder):
    """The data folder the launcher keeps in a home (made from the sample at
    the first start), removed with the home."""

    def __init__(self, home):
        self.path = os.path.join(home, ".local", "share", "frasalinda")


class SessionChild:
    """As much of Popen as the harness asks of a program's process, for one
    the session started: its exit status is the session's to read, not ours."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            return -1
        return -1 if state in ("Z", "X") else None

    def wait(self, timeout=None):
        deadline = time.monotonic() + (WAIT if timeout is None else timeout)
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(f"pid {self.pid}", timeout)
            time.sleep(POLL)
        return self.poll()

    def terminate(self):
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signal.SIGTERM)

    def kill(self):
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signal.SIGKILL)


class LoginProgram(Program):
    """The program the login started; what it printed is in the session's log."""

    def __init__(self, login, pid):
        self.login, self.process = login, SessionChild(pid)
        login.programs.append(self)

    def output(self):
        return self.login.log_text()


class XfceTray(LatePanel):
    """The program's icon in the notification area of the login's own
    xfce4-panel, which hosts both kinds: the program's window embedded in it
    (an X11 tray icon, clicked with the mouse, its tooltip read over AT-SPI),
    or its StatusNotifierItem registered with the watcher the panel runs (read
    and clicked over D-Bus as the panel does it). Ready once the icon is
    there either way; protocol says which way the program took."""

    def __init__(self):
        super().__init__("xfce4-panel")
        self.items = StatusNotifier()

    def prepare(self):
        super().prepare()
        self.items.session = self.session

    def ready(self):
        super().ready()
        # The program's wait for an area starts once it has written firma.txt.
        self.written = time.monotonic()

        def kind():
            embedded = self.embedded()
            try:
                item = self.items.item()
            except Failure:
                item = None
            assert not (embedded and item), "the icon both embedded in the panel and registered as an item"
            return "XEmbed" if embedded else "StatusNotifierItem" if item else None
        try:
            self.protocol = wait_until(kind, "the program's icon in the panel's notification area "
                                             "(its window embedded there, or its item registered with the watcher)")
        except Failure as failure:
            raise Failure(f"{failure}; {self.area_state()}") from None
        self.icon_seen = time.monotonic()

    def area_state(self):
        """What the panel offered and what the program did, for a failure's message."""
        held = selection_owner(self.session.desktop.display, TRAY_SELECTION)
        try:
            registered = self.items.sni("item")
        except Failure as failure:
            registered = str(failure)
        return (f"the system tray {'held' if held else 'not held'}, a StatusNotifierItem host "
                f"{'registered' if self.items._host_up() else 'not registered'}, the program's item: "
                f"{registered.strip()}; the main window {'mapped' if self.main_mapped() else 'never mapped'}")

    def tooltip_reads(self, expected):
        if self.protocol == "XEmbed":
            self.tooltip(expected)
        else:
            shown = self.items.item()["tooltip"]["title"]
            assert shown == expected, f"the item's tooltip reads {shown!r}, not {expected!r}"

    def click(self):
        if self.protocol == "XEmbed":
            self.click_icon()
        else:
            self.items.sni("activate")


@pytest.fixture
def xfce_login(stack, e2e_user, screen_reader):
    """xfce_login(): the program as a real Xfce login starts it (a Session
    through XfceTray on an XfceLogin), a screen reader's bus on the login's
    session bus."""
    def log_in():
        desktop = stack.enter_context(XfceLogin(e2e_user))
        return Session(desktop, XfceTray(), screen_reader(desktop), folder=LauncherFolder(desktop.home))
    return log_in


def test_xfce_login(xfce_login):
    """A user who set the program to start at login (frasalinda-launcher
    --autostart: its entry starts it with --tray) logs into Xfce, with no
    delay or wait of any kind: the icon appears in the panel's notification
    area, its tooltip the quote firma.txt holds; the main window is never
    shown, even past the wait for an area; a click on the icon brings it
    forward."""
    s = xfce_login()
    print(f"the icon: {s.via.protocol}, {s.via.icon_seen - s.desktop.logged_in:.1f} s into the login")
    written = s.folder.read("firma.txt")
    quote = quote_of(written)
    quotes = [written_quote(line) for line in split_lines(s.folder.read("biblio.vlr")) if line != b"-.-"]
    assert quote in quotes, f"firma.txt's quote {quote!r} comes from the data folder's library"
    assert written == firma(written_style(s.folder.read("sign.vlr")), quote), "firma.txt's signature and quote"
    s.via.tooltip_reads(line_text(quote))
    time.sleep(max(0.0, s.via.written + AREA_WAIT + 1 - time.monotonic()))  # past the wait
    assert not s.via.main_mapped(), "the main window mapped before the click, though the icon was there"
    s.via.click()
    main = s.desktop.wait_window(MAIN_TITLE)
    wait_until(lambda: s.desktop.active_window() == main, "the main window in front, with the focus")


# --- Wayland: StatusNotifierItem hosts ----------------------------------------------


class LateStatusNotifier(StatusNotifier):
    """The item beside waybar's tray on sway, waybar started when the
    scenario says (first, with panel_first), ended, and a second one started
    beside it; the program ready once it has written firma.txt, its window
    not waited for."""

    def __init__(self, panel_first=False):
        self.panel_first = panel_first
        self.panels = []

    def prepare(self):
        if not shutil.which("waybar"):
            pytest.skip("needs waybar (scripts/test.sh installs it)")
        if self.panel_first:
            self.open_panel()

    def ready(self):
        folder = self.session.folder
        wait_until(lambda: os.path.exists(folder.file("firma.txt")), "firma.txt")

    def open_panel(self, host_up=True):
        sway = self.session.desktop
        config = os.path.join(sway.runtime, "waybar.json")
        with open(config, "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        os.chmod(config, 0o644)
        panel = sway.spawn("waybar", ["waybar", "-c", config], env=self.session.reader.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.panels.append(panel)
        if host_up:
            wait_until(self._host_up, "waybar's tray to be a host of the watcher")
        return panel

    def registry_owner(self):
        out = self.session.desktop.tool(
            "gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetNameOwner",
            "org.kde.StatusNotifierWatcher", check_status=False, env=self.session.reader.env())
        found = re.search(r"'(:[0-9.]+)'", out)
        return found.group(1) if found else None

    def registered(self):
        """The program's item, once registered with its menu."""
        return self.wait_item(lambda item: item["menu"], "the program's item registered, with its menu")

    def main_views(self):
        family = descendants(self.session.program.process.pid)
        return [v for v in self.session.desktop.views()
                if v.get("name") == MAIN_TITLE and v.get("pid") in family]


@pytest.fixture
def late_sni(sway, screen_reader):
    """late_sni(args=(), panel_first=False): the program on sway, no panel
    yet unless panel_first (a Session through LateStatusNotifier)."""
    def open_late(args=(), panel_first=False):
        desktop = sway()
        return Session(desktop, LateStatusNotifier(panel_first), screen_reader(desktop), args=args)
    return open_late


@pytest.mark.wayland
def test_sni_login_panel_late(late_sni):
    """Started with --tray, waybar a few seconds later: the item registers
    with it, its tooltip the quote, and the main window never shows until
    the icon is clicked."""
    s = late_sni(args=["--tray"])
    time.sleep(PANEL_LATE)
    s.via.open_panel()
    item = s.via.registered()
    assert item["tooltip"]["title"], "the tooltip shows the quote"
    assert item["title"] == item["whole"]["title"] == "Frasalinda", "the title of an item made late"
    time.sleep(AREA_WAIT - PANEL_LATE + 1)  # past the wait
    assert s.via.main_views() == [], "the main window shown before the click"
    s.via.sni("activate")
    s.desktop.wait_view(MAIN_TITLE, s.program.process.pid)


@pytest.mark.wayland
def test_sni_panel_gone_and_back(late_sni):
    """The window put away in waybar's tray comes back when waybar ends; waybar
    started again, the item registers with it again and the window can be
    put away there."""
    s = late_sni(panel_first=True)
    s.via.registered()
    s.desktop.wait_view(MAIN_TITLE, s.program.process.pid)
    s.via.sni("activate")
    s.desktop.wait_no_view(MAIN_TITLE)

    stop(s.via.panels[0])
    view = s.desktop.wait_view(MAIN_TITLE, s.program.process.pid)
    s.desktop.focus(view)
    s.via.open_panel()
    s.via.registered()
    time.sleep(DOUBLE_CLICK)
    s.via.sni("activate")  # in front: put away
    s.desktop.wait_no_view(MAIN_TITLE)
    assert s.program.running(), "the program runs on"


@pytest.mark.wayland
def test_sni_panels_hand_over(late_sni):
    """A second panel takes the hosts' registry over from the first with no
    moment between (waybar replaces the one that holds it): the item
    registers with the second, stays there when the first ends, and the
    window put away stays reachable."""
    s = late_sni(panel_first=True)
    s.via.registered()
    first_owner = s.via.registry_owner()
    s.via.open_panel(host_up=False)
    wait_until(lambda: s.via.registry_owner() not in (None, first_owner),
               "the second panel to take the registry")
    s.via.registered()
    stop(s.via.panels[0])
    time.sleep(1)
    assert s.via.registered()["title"] == "Frasalinda", "the title, registered with the second panel"
    s.via.sni("activate")
    s.desktop.wait_no_view(MAIN_TITLE)
    time.sleep(DOUBLE_CLICK)
    s.via.sni("activate")
    s.desktop.wait_view(MAIN_TITLE, s.program.process.pid)


@pytest.mark.wayland
@pytest.mark.parametrize("start_away", [False, True], ids=["in_front", "away"])
def test_sni_double_click(late_sni, start_away):
    """A host that sends one activation for each click: two within the
    double-click time leave the window where the first put it, no flash."""
    s = late_sni(panel_first=True)
    s.via.registered()
    s.desktop.wait_view(MAIN_TITLE, s.program.process.pid)
    activate_twice(s, start_away, lambda: s.desktop.wait_no_view(MAIN_TITLE))
    assert bool(s.via.main_views()) == start_away, "the main window where the first click put it"
