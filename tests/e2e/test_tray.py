# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's icon in the notification area, beside real hosts. On X11,
Debian's trayer under openbox: the icon embedded in the tray and drawn, its
tooltip and its menu's items read over AT-SPI, the items clicked with the
mouse, the main window put away and brought back, the start at login, the
program on a desktop without a tray as it always was, and the icon held still
under an error box. StatusNotifierItem: waybar's tray on sway, the item and
its menu read over D-Bus and clicked there as a host clicks them."""

import os
import re
import subprocess
import time

import pytest

from notification_area import DOUBLE_CLICK
from program import (ABOUT_TITLE, CONF_TITLE, ERROR_TITLE, MAIN_TITLE, UNDER_WINE, firma, firma_writes,
                     line_text, program_binary, quote_of, start, stop, wait_until)
from samples import BUTTONS, CONF_ACEPTAR, QUOTES, STYLE_BLOCK, sample_folder
from xdisplay import MapWatch

pytestmark = pytest.mark.ctest("tray_{name}")
LABELS = ["_Siguiente", "_Configuración", "_Acerca de...", "_Salir"]  # dbusmenu's access keys


def in_front(s, window):
    """Waits for the window to have the focus, as the desktop says and as
    the program knows it (its accessible frame active): a click that came
    between the two would find it not in front yet."""
    wait_until(lambda: s.desktop.active_window() == window, "the main window in front, with the focus")
    s.reader.wait_tree(lambda tree: tree.active(MAIN_TITLE), "the program to know its window active")


def test_icon_and_menu(tray):
    """The icon sits in the tray, drawn; its tooltip is the quote on show; its
    menu, opened with the mouse, holds the four buttons' captions for a screen
    reader, and each item clicked does what its button does: Siguiente shows
    the next quote (in firma.txt and the tooltip), Configuración and Acerca
    de... open their windows, Salir ends the program with 0."""
    s = tray()
    s.desktop.wait_window(MAIN_TITLE)
    _, (x, y, width, height) = s.via.icon()
    shot = os.path.join(s.desktop.home, "icon.png")
    s.desktop.tool("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", shot)
    histogram = s.desktop.tool("convert", shot, "-format", "%c", "histogram:info:-")
    colours = [tuple(map(int, m)) for m in re.findall(r"\(\s*(\d+),\s*(\d+),\s*(\d+)", histogram)]
    assert any(r > 150 and g < 90 and b < 90 for r, g, b in colours), \
        f"the icon's red quote mark on the screen: {colours}"
    s.via.tooltip(line_text(quote_of(s.folder.read("firma.txt"))))

    heard = s.reader.listen(lambda: (s.via.open_menu(), s.desktop.tool("xdotool", "key", *["Down"] * 4),
                              s.desktop.tool("xdotool", "key", "Escape")))
    items = [e["name"] for e in heard
             if e["role"] == "menu item" and e["type"].endswith("focused") and e["detail1"]]
    assert list(dict.fromkeys(items)) == BUTTONS, f"the menu's items as a screen reader hears them: {heard}"

    s.folder.mark()
    s.via.choose("Siguiente")
    assert quote_of(s.folder.wait_rewritten()) == QUOTES[0], "the quote after Siguiente"
    s.via.tooltip(line_text(QUOTES[0]))
    s.via.choose("Configuración")
    s.desktop.wait_window(CONF_TITLE)
    s.via.choose("Acerca de...")
    s.desktop.wait_window(ABOUT_TITLE)
    s.salir(nothing_written=True)


def test_salir(tray):
    """Salir from the icon's menu ends the program with 0 and writes nothing."""
    s = tray(reader=False)
    s.desktop.wait_window(MAIN_TITLE)
    s.salir(nothing_written=True)


def test_siguiente_and_tick(tray):
    """Under a clock sixty times too fast: with the interval set to 28 minutes
    from the menu's Configuración, Siguiente from the menu shows the next
    quote, and the next tick writes firma.txt again with that same quote."""
    s = tray(faketime="+0 x60")
    s.desktop.wait_window(MAIN_TITLE)
    s.via.choose("Configuración")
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
        s.via.choose("Siguiente")
    record = firma_writes(s.folder, writes, 0)

    def stepped_written():
        record()
        return any(quote_of(data) == stepped for _, data in writes)
    wait_until(stepped_written, "firma.txt with the quote Siguiente showed")
    count = next(i for i, (_, data) in enumerate(writes) if quote_of(data) == stepped) + 1
    wait_until(firma_writes(s.folder, writes, count + 1), "the next tick's firma.txt")
    assert writes[count][1] == firma(STYLE_BLOCK, stepped), "firma.txt written by the next tick"
    s.via.choose("Salir")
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
    wait_until(lambda: not s.desktop.windows(MAIN_TITLE) and main not in s.desktop.client_list(),
               "the main window put away, off the window list")
    assert s.program.running(), "the program runs on"

    s.via.click_icon()
    assert s.desktop.wait_window(MAIN_TITLE) == main, "the main window brought back"
    wait_until(lambda: main in s.desktop.client_list(), "the main window on the window list")
    assert s.desktop.client_geometry(main) == where, "the main window where it was"
    in_front(s, main)
    assert "Normal" in s.desktop.window_state(main), "the main window's state"

    s.via.click_icon()
    s.desktop.wait_no_window(MAIN_TITLE)
    s.via.choose("Configuración")
    conf = s.desktop.wait_window(CONF_TITLE)
    s.desktop.key(conf, "alt+F4")
    s.desktop.wait_no_window(CONF_TITLE)
    s.folder.mark()
    s.via.choose("Siguiente")
    assert quote_of(s.folder.wait_rewritten()) == QUOTES[0], "Siguiente with every window away"

    s.via.click_icon()
    s.desktop.wait_window(MAIN_TITLE)
    in_front(s, main)
    s.desktop.key(main, "alt+F4")
    assert s.program.wait_exit() == 0, "exit status after closing the main window"


@pytest.mark.parametrize("how", ["click", "second_start"])
def test_login(tray, how):
    """Started with --tray, as the start at login does, the program shows its
    icon and its tooltip and never maps its main window; a click on the icon
    (or a second start in the same folder, which ends with 0) shows it."""
    s = tray(args=["--tray"])
    with MapWatch(s.desktop) as maps:
        s.via.icon()
        s.via.tooltip(line_text(quote_of(s.folder.read("firma.txt"))))
        maps.sync()
        assert s.desktop.windows(MAIN_TITLE) == [], "main windows on the screen"
        if how == "second_start":
            second = s.start(s.folder)
            assert second.wait_exit() == 0, "exit status of the second start"
            assert "its window was brought to the front" in second.output(), "what the second start says"
        else:
            s.via.click_icon()
        main = s.desktop.wait_window(MAIN_TITLE)
        assert s.desktop.client_geometry(main)[:2] == (44, 102), "the main window at its place"
        in_front(s, main)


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
    # cmd makes the file before it writes the status into it.
    wait_until(lambda: status.exists() and status.read_text().strip(), "the program to end")
    assert status.read_text().strip() == "0", "exit status after Salir from the menu"
    assert folder.read("firma.txt") == b"marker\r\n", "firma.txt after the end"


@pytest.mark.parametrize("args", [[], ["--tray"]], ids=["plain", "login"])
def test_no_tray(tray, args):
    """Without a notification area the program is as it always was, with
    --tray or without: its main window shown, no other window, and minimising
    minimises it (still on the window list)."""
    s = tray(with_tray=False, reader=False, args=args)
    main = s.desktop.wait_window(MAIN_TITLE)
    assert s.desktop.program_windows(s.program) == [main], "the program's windows on the screen"
    s.desktop.tool("xdotool", "windowminimize", "--sync", str(main))
    wait_until(lambda: "Iconic" in s.desktop.window_state(main), "the main window minimised")
    assert main in s.desktop.client_list(), "the minimised window stays on the window list"
    s.desktop.tool("xdotool", "windowactivate", "--sync", str(main))
    wait_until(lambda: "Normal" in s.desktop.window_state(main), "the main window restored")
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
    s.via.choose("Siguiente")
    box = s.desktop.wait_window(ERROR_TITLE)
    s.folder.write("biblio.vlr", library)
    os.remove(s.folder.file("sign.vlr"))
    s.folder.mark()
    before = s.folder.snapshot()
    shown = s.desktop.program_windows(s.program)
    s.via.click_icon(3)
    s.via.click_icon(1)
    time.sleep(1)
    assert s.desktop.program_windows(s.program) == shown, "the program's windows after the clicks"
    assert s.folder.snapshot() == before, "the data folder under the box"
    assert s.program.running(), "the program waits for the box to be closed"
    s.desktop.key(box, "Return")
    assert s.program.wait_exit() == 1, "exit status once the box is closed"
    assert s.folder.snapshot() == before, "the data folder at the end"


# --- StatusNotifierItem: waybar's tray on sway --------------------------------


@pytest.mark.wayland
def test_sni_item(sni):
    """The icon registered with the watcher as the program's one item, with its
    drawing in every size, the quote on show as its tooltip and the four
    buttons' captions in its menu; a click on Siguiente sent over D-Bus shows
    the next quote, in firma.txt and in the tooltip; a click on the icon puts
    the main window away and brings it back; Configuración and Acerca de...
    open their windows; Salir ends the program with 0."""
    s = sni
    item = s.via.wait_item(lambda i: i["menu"], "the program's item with its menu")
    assert item["host"], "a host is registered with the watcher"
    assert item["icon_sizes"] == [[n, n] for n in (16, 22, 24, 32, 44, 48, 64)], "the icon's sizes"
    assert item["status"] == "Active", "the item's status"
    assert item["title"] == "Frasalinda", "the item's title, as hosts list it"
    assert [i["label"] for i in item["menu"]] == LABELS, "the menu's labels (an underscore before the access key)"
    assert all(i["enabled"] and i["visible"] and i["type"] == "standard" for i in item["menu"]), \
        f"every item enabled and shown: {item['menu']}"
    shown = line_text(quote_of(s.folder.read("firma.txt")))
    assert item["tooltip"]["title"] == shown, "the tooltip, as firma.txt's quote"
    assert item["whole"] == {"title": item["title"], "status": item["status"], "menu": "/MenuBar",
                             "tooltip": shown, "icon_sizes": item["icon_sizes"]}, \
        "the item read whole, as most hosts read it, says what its properties say one by one"

    s.folder.mark()
    s.press("Siguiente")
    assert quote_of(s.folder.wait_rewritten()) == QUOTES[0], "the quote after Siguiente"
    s.via.wait_item(lambda i: i["tooltip"]["title"] == line_text(QUOTES[0]), "the tooltip to show the new quote")

    s.via.sni("activate")
    s.desktop.wait_no_view(MAIN_TITLE)
    assert s.program.running(), "the program runs on with its window put away"
    time.sleep(DOUBLE_CLICK)  # two activations within the double-click time are a double click
    s.via.sni("activate")
    s.desktop.wait_view(MAIN_TITLE, s.program.process.pid)

    s.press("Configuración")
    s.desktop.wait_view(CONF_TITLE, s.program.process.pid)
    s.press("Acerca de...")
    s.desktop.wait_view(ABOUT_TITLE, s.program.process.pid)
    s.salir(nothing_written=True)


@pytest.mark.wayland
def test_sni_error_box(sni):
    """Under an error box every item of the menu, and a click on the icon,
    sent over D-Bus as a host sends them, do nothing: no file changes, no
    window opens or goes, the program does not end; closing the box ends it
    with 1."""
    s = sni
    s.via.wait_item(lambda i: i["menu"], "the program's item with its menu")
    library = s.folder.read("biblio.vlr")
    os.remove(s.folder.file("biblio.vlr"))
    s.press("Siguiente")
    s.desktop.wait_view(ERROR_TITLE, s.program.process.pid)
    s.folder.write("biblio.vlr", library)
    os.remove(s.folder.file("sign.vlr"))
    s.folder.mark()
    before = s.folder.snapshot()
    for label in BUTTONS:
        s.press(label)
    s.via.sni("activate")
    # Each call is answered once the program has handled it; one more look
    # makes sure the last one has run.
    s.via.item()
    assert s.folder.snapshot() == before, "the data folder under the box"
    assert sorted(v["name"] for v in s.desktop.views()) == sorted([MAIN_TITLE, ERROR_TITLE]), "the windows under the box"
    assert s.program.running(), "the program waits for the box to be closed"
    box_buttons = wait_until(lambda: s.reader.tree().buttons(ERROR_TITLE), "the error box's button")
    s.reader.press(ERROR_TITLE, box_buttons[0])
    assert s.program.wait_exit() == 1, "exit status once the box is closed"
    assert s.folder.snapshot() == before, "the data folder at the end"
