#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Pictures of Frasalinda's three windows, as in docs/.

    python3 scripts/screenshots.py [--binary PATH] [--dark] [--scale N] [--frames] OUTDIR

Starts the built program (build-tests/app/frasalinda unless --binary says
otherwise) in its own Xvfb on a data folder with one quote, opens each window
with its access key and writes OUTDIR/main-window.png,
configuration-window.png and about-window.png, named with "-dark" and "-200"
(for --scale 2) when those are asked for. --dark runs it under qt6ct with its
"darker" colour scheme and the Fusion style, as a dark desktop would;
--frames adds openbox and its window borders, as in the README.

Each picture is taken once the window has stopped changing, so two runs of the
same program give the same pixels: compare builds with ImageMagick's
`compare -metric AE old.png new.png null:`.

Needs xvfb, xdotool, imagemagick, openbox (--frames) and qt6ct (--dark).

--sway runs the program natively on Wayland instead, on sway (headless, as
the user the Wayland scenarios make when run as root), opens the windows
through the accessibility bus and takes them with grim, as sway draws them
(docs/wayland/). Needs sway, grim, qt6-wayland, at-spi2-core and python3-pyatspi.

--tray takes the icon in the notification area instead, on X11 with Debian's
trayer under openbox: tray-icon.png (the icon with its tooltip) and
tray-menu.png (its menu open), each a corner of the screen. Needs trayer.

The Windows program under Wine (docs/windows/, after scripts/windows.sh):

    FRASALINDA_E2E_WINE=1 WINEPREFIX=~/.cache/frasalinda/wine python3 scripts/screenshots.py \
        --binary build-windows/frasalinda-<version>-windows-x64/frasalinda.exe --frames docs/windows
"""

import argparse
import json
import os
import sys
import time

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from program import ABOUT_TITLE, CONF_TITLE, MAIN_TITLE, DataFolder, Failure, wait_until
from notification_area import start_trayer, tray_icon
from xdisplay import XDisplay

STYLE = "Lucía Fernández Ortiz\r\nBiblioteca municipal de Ávila\r\nlucia.fernandez@example.es\r\n"
QUOTE = "Cuando el río suena, agua lleva."

QT6CT_DARK = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
standard_dialogs=default
style=Fusion
"""


def settled_picture(desktop, window, frames, path):
    """Takes the window until two takes in a row are the same picture."""
    args = ["import", "-window", str(window)] + (["-frame"] if frames else []) + [path]
    previous = None

    def same_twice():
        nonlocal previous
        desktop.tool(*args)
        with open(path, "rb") as f:
            data = f.read()
        settled, previous = data == previous, data
        if not settled:
            time.sleep(0.3)
        return settled
    wait_until(same_twice, f"{path} to settle")


def sway_pictures(options, folder, env, suffix):
    from screenreader import ScreenReaderBus
    from users import E2E_USER, TestUser
    from wayland import Sway

    def settled(sway, title, path):
        previous = None

        def same_twice():
            nonlocal previous
            sway.screenshot(sway.wait_view(title), path)
            with open(path, "rb") as f:
                data = f.read()
            done, previous = data == previous, data
            if not done:
                time.sleep(0.3)
            return done
        wait_until(same_twice, f"{path} to settle")

    out = lambda name: os.path.abspath(os.path.join(options.outdir, f"{name}{suffix}.png"))
    with TestUser(E2E_USER) as user, Sway(user) as sway, ScreenReaderBus(sway) as a11y:
        sway.give(folder)
        program = sway.run(folder, os.path.abspath(options.binary), **a11y.program_env(), **env)
        try:
            sway.wait_view(MAIN_TITLE)
            wait_until(lambda: "Configuración" in json.dumps(a11y.tree().root, ensure_ascii=False),
                       "the main window's buttons")
            settled(sway, MAIN_TITLE, out("main-window"))
            a11y.press(MAIN_TITLE, "Configuración")
            settled(sway, CONF_TITLE, out("configuration-window"))
            wait_until(lambda: "Cancelar" in json.dumps(a11y.tree().root, ensure_ascii=False),
                       "the configuration window's buttons")
            a11y.press(CONF_TITLE, "Cancelar")
            sway.wait_no_view(CONF_TITLE)
            a11y.press(MAIN_TITLE, "Acerca de...")
            settled(sway, ABOUT_TITLE, out("about-window"))
        finally:
            program.stop()
            if program.output().strip():
                print(program.output(), file=sys.stderr)
    return 0


def tray_pictures(options, folder, env, suffix):
    """The bottom right corner of a screen with trayer: the icon with its
    tooltip, then with its menu open."""
    scale = options.scale
    screen = f"{1024 * scale}x{768 * scale}"
    with XDisplay(window_manager=True, screen=screen) as desktop:
        desktop.processes.append(start_trayer(desktop, height=32 * scale))
        program = desktop.run(folder, os.path.abspath(options.binary), **env)
        try:
            desktop.wait_window(MAIN_TITLE)
            _, (x, y, width, height) = tray_icon(desktop)
            corner = f"{400 * scale}x{150 * scale}+{624 * scale}+{618 * scale}"

            def take(name):
                path = os.path.join(options.outdir, f"{name}{suffix}.png")
                # A window that goes while xdotool looks fails the look: look again.
                wait_until(lambda: desktop.tool("xdotool", "search", "--onlyvisible", "--pid",
                                                str(program.process.pid),
                                                check_status=False).count("\n") >= 3,
                           "the tooltip or the menu")
                time.sleep(1)
                desktop.tool("import", "-window", "root", "-crop", corner, "+repage", path)
            desktop.tool("xdotool", "mousemove", str(x + width // 2), str(y + height // 2))
            take("tray-icon")
            desktop.tool("xdotool", "click", "3")
            take("tray-menu")
        finally:
            program.stop()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("outdir")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build-tests", "app", "frasalinda"))
    parser.add_argument("--dark", action="store_true")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--frames", action="store_true")
    parser.add_argument("--sway", action="store_true")
    parser.add_argument("--tray", action="store_true")
    options = parser.parse_args()

    suffix = ("-dark" if options.dark else "") + (f"-{options.scale}00" if options.scale != 1 else "")
    os.makedirs(options.outdir, exist_ok=True)
    folder = DataFolder()
    folder.write("sign.vlr", STYLE.encode("cp1252"))
    folder.write("biblio.vlr", (QUOTE + "\r\n").encode("cp1252"))
    env = {}
    if options.scale != 1:
        env["QT_SCALE_FACTOR"] = str(options.scale)
    screen = f"{1024 * options.scale}x{768 * options.scale}"
    program = None
    pictures = tray_pictures if options.tray else sway_pictures if options.sway else None
    if pictures:
        try:
            return pictures(options, folder, env, suffix)
        except Failure as failure:
            print(f"screenshots: {failure}", file=sys.stderr)
            return 1
        finally:
            folder.remove()
    try:
        with XDisplay(window_manager=options.frames, screen=screen) as desktop:
            if options.dark:
                config = os.path.join(desktop.home, ".config", "qt6ct")
                os.makedirs(config)
                with open(os.path.join(config, "qt6ct.conf"), "w") as f:
                    f.write(QT6CT_DARK)
                env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
            program = desktop.run(folder, os.path.abspath(options.binary), **env)
            main_window = desktop.wait_window(MAIN_TITLE)
            out = lambda name: os.path.join(options.outdir, f"{name}{suffix}.png")
            settled_picture(desktop, main_window, options.frames, out("main-window"))

            desktop.key(main_window, "alt+c")
            conf = desktop.wait_window(CONF_TITLE)
            settled_picture(desktop, conf, options.frames, out("configuration-window"))
            desktop.key(conf, "Escape")
            desktop.wait_no_window(CONF_TITLE)

            desktop.key(main_window, "alt+a")
            about = desktop.wait_window(ABOUT_TITLE)
            settled_picture(desktop, about, options.frames, out("about-window"))
            if program.output().strip():
                print(program.output(), file=sys.stderr)
    except Failure as failure:
        print(f"screenshots: {failure}", file=sys.stderr)
        if program and program.output().strip():
            print(program.output(), file=sys.stderr)
        return 1
    finally:
        if program:
            program.stop()
        folder.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main())
