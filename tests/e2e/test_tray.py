# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's icon in the notification area, beside real hosts. On X11,
Debian's trayer under openbox: the icon embedded in the tray and drawn, its
tooltip and its menu's items read over AT-SPI, the items clicked with the
mouse, the main window put away and brought back, the start at login, the
program on a desktop without a tray as it always was, and the icon held still
under an error box. StatusNotifierItem: waybar's tray on sway, the item and
its menu read over D-Bus and clicked there as a host clicks them."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

from notification_area import SNI_CLIENT, WAYBAR_CONFIG, start_trayer, tray_icon
from program import (ABOUT_TITLE, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, UNDER_WINE, WAIT, Failure,
                     descendants, firma, firma_writes, line_text, program_binary, quote_of, start, stop,
                     wait_until)
from samples import BUTTONS, CONF_ACEPTAR, QUOTES, STYLE_BLOCK, sample_folder
from screenreader import CLIENT
from xdisplay import MapWatch

pytestmark = pytest.mark.ctest("tray_{name}")
DOUBLE_CLICK = 0.6  # seconds: Qt's double-click time and a margin
LABELS = ["_Siguiente", "_Configuración", "_Acerca de...", "_Salir"]  # dbusmenu's access keys


class TraySession:
    """The program on an X display with openbox, beside trayer unless there is
    no tray, its accessibility bridge on when a screen reader listens; what
    the user does with the icon and what the screen reader hears of it."""

    def __init__(self, desktop, reader, args=(), faketime=None, folder=None):
        self.desktop, self.reader = desktop, reader
        self.last_click = -DOUBLE_CLICK
        self.folder = folder or sample_folder()
        self.program = desktop.run(self.folder, faketime=faketime, args=args,
                                   **(reader.program_env() if reader else {}))
        # The program has looked for a tray by the time firma.txt is there.
        wait_until(lambda: os.path.exists(self.folder.file("firma.txt")), "firma.txt")

    def second_start(self):
        return self.desktop.run(self.folder, **(self.reader.program_env() if self.reader else {}))

    # The icon and its menu, with the mouse.

    def icon(self):
        return tray_icon(self.desktop)

    def click_icon(self, button=1):
        # A second click within Qt's double-click time (400 ms) would make a
        # double click, which is not a click on the icon.
        time.sleep(max(0.0, self.last_click + DOUBLE_CLICK - time.monotonic()))
        _, (x, y, width, height) = self.icon()
        self.desktop.tool("xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                          "click", str(button))
        self.last_click = time.monotonic()

    def program_windows(self):
        """The program's windows on the screen (faketime starts it as a child of its own)."""
        found = set()
        for pid in descendants(self.program.process.pid):
            found.update(int(w) for w in self.desktop.tool("xdotool", "search", "--onlyvisible", "--pid",
                                                            str(pid), check_status=False).split())
        return sorted(found)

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
                    return window, geometry
            return None
        return wait_until(menu, "the icon's menu")

    def salir(self):
        """Salir from the menu: the program ends with 0 and writes nothing more."""
        self.folder.mark()
        self.choose("Salir")
        assert self.program.wait_exit() == 0, "exit status after Salir from the menu"
        assert self.folder.read("firma.txt") == b"marker\r\n", "firma.txt after the end"

    def choose(self, item):
        """Opens the menu and clicks one of its four items with the mouse."""
        window, (x, y, width, height) = self.open_menu()
        index = BUTTONS.index(item)
        # Four items of one height; the menu's frame is a few pixels at most.
        self.desktop.tool("xdotool", "mousemove", str(x + width // 2),
                          str(y + height * (2 * index + 1) // 8), "click", "1")
        wait_until(lambda: "IsViewable" not in self.desktop.tool("xwininfo", "-id", str(window),
                                                                 check_status=False),
                   "the menu to close")

    # What the desktop says.

    def main_shown(self):
        return self.desktop.windows(MAIN_TITLE)

    def client_list(self):
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.desktop.tool(
            "xprop", "-root", "_NET_CLIENT_LIST"))]

    def window_state(self, window):
        return self.desktop.tool("xprop", "-id", str(window), "WM_STATE", check_status=False)

    def active(self):
        found = re.search(r"window id # (0x[0-9a-f]+)",
                          self.desktop.tool("xprop", "-root", "_NET_ACTIVE_WINDOW", check_status=False))
        return int(found.group(1), 16) if found else None

    def in_front(self, window):
        """Waits for the window to have the focus, as the desktop says and as
        the program knows it (its accessible frame active): a click that came
        between the two would find it not in front yet."""
        wait_until(lambda: self.active() == window, "the main window in front, with the focus")
        self.reader.wait_tree(lambda tree: tree.active(MAIN_TITLE), "the program to know its window active")

    # What the screen reader hears.

    def tooltips(self):
        return [w["name"] for w in (self.reader.tree().root or {}).get("children", [])
                if w["role"] == "tool tip" and "showing" in w["states"]]

    def tooltip(self, expected):
        """Waits for the icon's tooltip, shown as the pointer comes over the icon, to read expected."""
        def shown():
            _, (x, y, width, height) = self.icon()
            self.desktop.tool("xdotool", "mousemove", "10", "10", "sleep", "0.2", "mousemove",
                              str(x + width // 2), str(y + height // 2))
            return expected in wait_until(self.tooltips, "a tooltip", timeout=5)
        try:
            wait_until(shown, f"the tooltip to read {expected!r}")
        except Failure:
            raise Failure(f"tooltips shown: {self.tooltips()!r}, not {expected!r}") from None

    def listen(self, act):
        """What a screen reader hears from the program while act() runs: the
        AT-SPI events of its objects, as dicts of type, role, name and detail1."""
        listener = start([sys.executable, "-B", CLIENT, "listen"], env=self.reader.env(),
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


@pytest.fixture
def tray(x_display, screen_reader, stack):
    """tray(with_tray=True, reader=True, **program options): the session."""
    def open_tray(with_tray=True, reader=True, **options):
        if with_tray and not shutil.which("trayer"):
            pytest.skip("needs trayer (scripts/test.sh installs it)")
        desktop = x_display(window_manager=True)
        bus = screen_reader(desktop) if reader else None
        if with_tray:
            stack.callback(stop, start_trayer(desktop))
        return TraySession(desktop, bus, **options)
    return open_tray


def test_icon_and_menu(tray):
    """The icon sits in the tray, drawn; its tooltip is the quote on show; its
    menu, opened with the mouse, holds the four buttons' captions for a screen
    reader, and each item clicked does what its button does: Siguiente shows
    the next quote (in firma.txt and the tooltip), Configuración and Acerca
    de... open their windows, Salir ends the program with 0."""
    s = tray()
    s.desktop.wait_window(MAIN_TITLE)
    _, (x, y, width, height) = s.icon()
    shot = os.path.join(s.desktop.home, "icon.png")
    s.desktop.tool("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", shot)
    histogram = s.desktop.tool("convert", shot, "-format", "%c", "histogram:info:-")
    colours = [tuple(map(int, m)) for m in re.findall(r"\(\s*(\d+),\s*(\d+),\s*(\d+)", histogram)]
    assert any(r > 150 and g < 90 and b < 90 for r, g, b in colours), \
        f"the icon's red quote mark on the screen: {colours}"
    s.tooltip(line_text(quote_of(s.folder.read("firma.txt"))))

    heard = s.listen(lambda: (s.open_menu(), s.desktop.tool("xdotool", "key", *["Down"] * 4),
                              s.desktop.tool("xdotool", "key", "Escape")))
    items = [e["name"] for e in heard
             if e["role"] == "menu item" and e["type"].endswith("focused") and e["detail1"]]
    assert list(dict.fromkeys(items)) == BUTTONS, f"the menu's items as a screen reader hears them: {heard}"

    s.folder.mark()
    s.choose("Siguiente")
    assert quote_of(s.folder.wait_rewritten()) == QUOTES[0], "the quote after Siguiente"
    s.tooltip(line_text(QUOTES[0]))
    s.choose("Configuración")
    s.desktop.wait_window(CONF_TITLE)
    s.choose("Acerca de...")
    s.desktop.wait_window(ABOUT_TITLE)
    s.salir()


def test_salir(tray):
    """Salir from the icon's menu ends the program with 0 and writes nothing."""
    s = tray(reader=False)
    s.desktop.wait_window(MAIN_TITLE)
    s.salir()


def test_siguiente_and_tick(tray):
    """Under a clock sixty times too fast: with the interval set to 28 minutes
    from the menu's Configuración, Siguiente from the menu shows the next
    quote, and the next tick writes firma.txt again with that same quote."""
    s = tray(faketime="+0 x60")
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
    assert writes[count][1] == firma(STYLE_BLOCK, stepped), "firma.txt written by the next tick"
    s.choose("Salir")
    assert s.program.wait_exit() == 0, "exit status after Salir from the menu"


def test_put_away(tray):
    """Minimising puts the main window away (unmapped, off the window list),
    a click on the icon brings it back where it was, in front; a click on it
    in front puts it away again. The configuration window closed while the
    main window is away does not end the program; closing the main window does."""
    s = tray()
    main = s.desktop.wait_window(MAIN_TITLE)
    s.desktop.tool("xdotool", "windowmove", "--sync", str(main), "200", "150")
    s.desktop.focus(main)
    where = s.desktop.client_geometry(main)
    s.desktop.tool("xdotool", "windowminimize", "--sync", str(main))
    wait_until(lambda: not s.main_shown() and main not in s.client_list(),
               "the main window put away, off the window list")
    assert s.program.running(), "the program runs on"

    s.click_icon()
    assert s.desktop.wait_window(MAIN_TITLE) == main, "the main window brought back"
    wait_until(lambda: main in s.client_list(), "the main window on the window list")
    assert s.desktop.client_geometry(main) == where, "the main window where it was"
    s.in_front(main)
    assert "Normal" in s.window_state(main), "the main window's state"

    s.click_icon()
    s.desktop.wait_no_window(MAIN_TITLE)
    s.choose("Configuración")
    conf = s.desktop.wait_window(CONF_TITLE)
    s.desktop.key(conf, "alt+F4")
    s.desktop.wait_no_window(CONF_TITLE)
    s.folder.mark()
    s.choose("Siguiente")
    assert quote_of(s.folder.wait_rewritten()) == QUOTES[0], "Siguiente with every window away"

    s.click_icon()
    s.desktop.wait_window(MAIN_TITLE)
    s.in_front(main)
    s.desktop.key(main, "alt+F4")
    assert s.program.wait_exit() == 0, "exit status after closing the main window"


@pytest.mark.parametrize("how", ["click", "second_start"])
def test_login(tray, how):
    """Started with --tray, as the start at login does, the program shows its
    icon and its tooltip and never maps its main window; a click on the icon
    (or a second start in the same folder, which ends with 0) shows it."""
    s = tray(args=["--tray"])
    with MapWatch(s.desktop) as maps:
        s.icon()
        s.tooltip(line_text(quote_of(s.folder.read("firma.txt"))))
        maps.sync()
        assert s.main_shown() == [], "main windows on the screen"
        if how == "second_start":
            second = s.second_start()
            assert second.wait_exit() == 0, "exit status of the second start"
            assert "its window was brought to the front" in second.output(), "what the second start says"
        else:
            s.click_icon()
        main = s.desktop.wait_window(MAIN_TITLE)
        assert s.desktop.client_geometry(main)[:2] == (44, 102), "the main window at its place"
        s.in_front(main)


@pytest.mark.wine
def test_wine_salir_at_login(x_display, stack, tmp_path):
    """The Windows build under Wine, started at login (--tray) in a Wine
    desktop with Windows' shell, whose taskbar holds Wine's own notification
    area: the icon drawn there, its menu opened with the mouse, Salir chosen
    from it; the program ends with 0 and writes nothing more. (Wine's docking
    of the icon in an X11 tray drops most clicks on it before they reach
    Wine's own icon window, so this is the notification area a test can rely on.)"""
    if not UNDER_WINE:
        pytest.skip("the Windows build's scenario")
    desktop = x_display(window_manager=True)
    folder = sample_folder()
    # The program's own exit status, which the desktop's explorer does not pass on.
    status = tmp_path / "status.txt"
    script = tmp_path / "login.cmd"
    windows = lambda path: "Z:" + str(path).replace("/", "\\")
    script.write_text(f'cd /d "{windows(folder.path)}"\r\n'
                      f'start /wait "" "{windows(program_binary())}" --tray\r\n'
                      f'echo %ERRORLEVEL%> "{windows(status)}"\r\n')
    shell = start(["wine", "explorer", "/desktop=frasalinda,800x600", "cmd", "/c", windows(script)],
                  env=desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stack.callback(stop, shell)
    wine_desktop = desktop.wait_window("frasalinda - Wine desktop")
    wait_until(lambda: os.path.exists(folder.file("firma.txt")), "firma.txt")
    x, y, width, height = desktop.client_geometry(wine_desktop)
    # The notification area is the taskbar's right end: one icon of 20 pixels.
    icon_x, icon_y = x + width - 10, y + height - 10

    def area(left, top, width, height, what):
        """What ImageMagick says of an area of the screen (%k: its colours)."""
        return desktop.tool("import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}",
                            "-format", what, "info:")
    # Drawn: more colours than the taskbar's and a border.
    wait_until(lambda: int(area(icon_x - 8, icon_y - 8, 16, 16, "%k")) > 2,
               "the icon drawn in Wine's notification area")
    # The menu opens above the icon and to its left, over the desktop's flat
    # background; its first item is well above where the icon's tooltip shows.
    menu_area = (icon_x - 90, icon_y - 85, 60, 20)
    assert area(*menu_area, "%k") == "1", "the desktop above the icon before the menu opens"

    folder.mark()
    desktop.tool("xdotool", "mousemove", str(icon_x), str(icon_y), "click", "3")
    wait_until(lambda: area(*menu_area, "%k") != "1", "the icon's menu")
    # Up from no item is the menu's last, Salir.
    desktop.tool("xdotool", "key", "Up", "Return")
    wait_until(lambda: status.exists(), "the program to end")
    assert status.read_text().strip() == "0", "exit status after Salir from the menu"
    assert folder.read("firma.txt") == b"marker\r\n", "firma.txt after the end"


@pytest.mark.parametrize("args", [[], ["--tray"]], ids=["plain", "login"])
def test_no_tray(tray, args):
    """Without a notification area the program is as it always was, with
    --tray or without: its main window shown, no other window, and minimising
    minimises it (still on the window list)."""
    s = tray(with_tray=False, reader=False, args=args)
    main = s.desktop.wait_window(MAIN_TITLE)
    assert s.program_windows() == [main], "the program's windows on the screen"
    s.desktop.tool("xdotool", "windowminimize", "--sync", str(main))
    wait_until(lambda: "Iconic" in s.window_state(main), "the main window minimised")
    assert main in s.client_list(), "the minimised window stays on the window list"
    s.desktop.tool("xdotool", "windowactivate", "--sync", str(main))
    wait_until(lambda: "Normal" in s.window_state(main), "the main window restored")
    s.desktop.key(main, "Escape")
    assert s.program.wait_exit() == 0, "exit status after Esc"
    assert s.program.output() == "", "the program's output"


def test_under_error_box(tray):
    """Under an error box the icon holds still: a right click opens no menu,
    a click neither hides nor shows a window; closing the box ends with 1."""
    s = tray(reader=False)
    s.desktop.wait_window(MAIN_TITLE)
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
    assert s.program_windows() == shown, "the program's windows after the clicks"
    assert s.folder.snapshot() == before, "the data folder under the box"
    assert s.program.running(), "the program waits for the box to be closed"
    s.desktop.key(box, "Return")
    assert s.program.wait_exit() == 1, "exit status once the box is closed"
    assert s.folder.snapshot() == before, "the data folder at the end"


# --- StatusNotifierItem: waybar's tray on sway --------------------------------


class SniSession:
    """sway with waybar, whose tray is a StatusNotifierItem host (and watcher),
    a screen reader's buses (the session bus the host and the program share),
    and the program natively on Wayland on a sample folder, its main window up."""

    def __init__(self, sway, reader, stack):
        self.sway, self.reader = sway, reader
        config = os.path.join(sway.runtime, "waybar.json")
        with open(config, "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        os.chmod(config, 0o644)
        self.waybar_log = tempfile.TemporaryFile()
        self.waybar = start(sway.wrap(["waybar", "-c", config]), env=reader.env(),
                            stdout=self.waybar_log, stderr=subprocess.STDOUT)
        stack.callback(stop, self.waybar)
        wait_until(self._host_up, "waybar's tray to be a host of the watcher")
        self.folder = sample_folder()
        sway.give(self.folder)
        self.program = sway.run(self.folder, **reader.program_env())
        sway.wait_view(MAIN_TITLE, self.program.process.pid)

    def _host_up(self):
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


@pytest.fixture
def sni(sway, screen_reader, stack):
    """The program beside waybar's tray on sway (SniSession)."""
    if not shutil.which("waybar"):
        pytest.skip("needs waybar (scripts/test.sh installs it)")
    desktop = sway()
    return SniSession(desktop, screen_reader(desktop), stack)


@pytest.mark.wayland
def test_sni_item(sni):
    """The icon registered with the watcher as the program's one item, with its
    drawing in every size, the quote on show as its tooltip and the four
    buttons' captions in its menu; a click on Siguiente sent over D-Bus shows
    the next quote, in firma.txt and in the tooltip; a click on the icon puts
    the main window away and brings it back; Configuración and Acerca de...
    open their windows; Salir ends the program with 0."""
    s = sni
    item = s.wait_item(lambda i: i["menu"], "the program's item with its menu")
    assert item["host"], "a host is registered with the watcher"
    assert item["icon_sizes"] == [[n, n] for n in (16, 22, 24, 32, 44, 48, 64)], "the icon's sizes"
    assert item["status"] == "Active", "the item's status"
    assert [i["label"] for i in item["menu"]] == LABELS, "the menu's labels (an underscore before the access key)"
    assert all(i["enabled"] and i["visible"] and i["type"] == "standard" for i in item["menu"]), \
        f"every item enabled and shown: {item['menu']}"
    shown = line_text(quote_of(s.folder.read("firma.txt")))
    assert item["tooltip"]["title"] == shown, "the tooltip, as firma.txt's quote"

    s.folder.mark()
    s.sni("click", "Siguiente")
    assert quote_of(s.folder.wait_rewritten()) == QUOTES[0], "the quote after Siguiente"
    s.wait_item(lambda i: i["tooltip"]["title"] == line_text(QUOTES[0]), "the tooltip to show the new quote")

    s.sni("activate")
    s.sway.wait_no_view(MAIN_TITLE)
    assert s.program.running(), "the program runs on with its window put away"
    time.sleep(DOUBLE_CLICK)  # two activations within the double-click time are a double click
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
        assert "NoReply" in str(failure), f"the click on Salir: {failure}"
    assert s.program.wait_exit() == 0, "exit status after Salir from the menu"
    assert s.folder.read("firma.txt") == b"marker\r\n", "firma.txt after the end"


@pytest.mark.wayland
def test_sni_error_box(sni):
    """Under an error box every item of the menu, and a click on the icon,
    sent over D-Bus as a host sends them, do nothing: no file changes, no
    window opens or goes, the program does not end; closing the box ends it
    with 1."""
    s = sni
    s.wait_item(lambda i: i["menu"], "the program's item with its menu")
    library = s.folder.read("biblio.vlr")
    os.remove(s.folder.file("biblio.vlr"))
    s.sni("click", "Siguiente")
    s.sway.wait_view(ERROR_TITLE, s.program.process.pid)
    s.folder.write("biblio.vlr", library)
    os.remove(s.folder.file("sign.vlr"))
    s.folder.mark()
    before = s.folder.snapshot()
    for label in BUTTONS:
        s.sni("click", label)
    s.sni("activate")
    # Each call is answered once the program has handled it; one more look
    # makes sure the last one has run.
    s.item()
    assert s.folder.snapshot() == before, "the data folder under the box"
    assert s.views() == sorted([MAIN_TITLE, ERROR_TITLE]), "the windows under the box"
    assert s.program.running(), "the program waits for the box to be closed"
    box_buttons = wait_until(lambda: s.reader.tree().buttons(ERROR_TITLE), "the error box's button")
    s.reader.press(ERROR_TITLE, box_buttons[0])
    assert s.program.wait_exit() == 1, "exit status once the box is closed"
    assert s.folder.snapshot() == before, "the data folder at the end"
