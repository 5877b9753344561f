# SPDX-License-Identifier: GPL-3.0-or-later
"""Wayland compositors of Debian's, headless, each the shape of every desktop
of the scenarios (program.Desktop): sway (drawing with pixman; its own view
of its windows through swaymsg, its screenshots through grim) and GNOME's
mutter (on a D-Bus session of its own). Both run with the program as the
test user (sway refuses root), and both hand out activation tokens as a
launcher asks for them (the e2e_activation helper, on libwayland-client)."""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from program import MAIN_TITLE, WAIT, Desktop, Failure, descendants, start_bus, wait_until

APP_ID = "io.github.velorru.Frasalinda"


def _activation_helper():
    helper = os.environ.get("FRASALINDA_E2E_ACTIVATION")
    if not helper:
        pytest.fail("FRASALINDA_E2E_ACTIVATION must name the e2e_activation helper (ctest sets it)")
    return helper


class Compositor(Desktop):
    """A compositor run as the test user in a runtime folder of its own, which
    also holds the user's home."""

    needs = ()
    installer = ""

    def __init__(self, user):
        missing = [tool for tool in self.needs + ("setpriv",) if not shutil.which(tool)]
        if missing:
            pytest.skip(f"needs {', '.join(missing)} ({self.installer})")
        super().__init__()
        self.user = user

    def _start(self):
        self.runtime = tempfile.mkdtemp(prefix="frasalinda-e2e-wl-")
        self.user.own(self.runtime)
        self.home = os.path.join(self.runtime, "home")
        os.mkdir(self.home)
        self.user.own(self.home)
        self.log = tempfile.TemporaryFile()
        self._start_compositor()

    def _remove(self):
        if hasattr(self, "runtime"):
            shutil.rmtree(self.runtime, ignore_errors=True)

    def wrap(self, args):
        return self.user.wrap(args)

    def reachable(self, path):
        return self.user.reachable(path, self.runtime)

    def give(self, folder):
        self.user.give(folder)

    def _base_env(self, **extra):
        return self.clean_env(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, **extra)

    def log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    # A launcher's activation token, asked of the compositor as any Wayland
    # client asks for one.

    def socket(self):
        return os.path.join(self.runtime, self.display)

    def activation_token(self, app_id=APP_ID):
        done = subprocess.run([_activation_helper(), self.socket(), "token", app_id],
                              capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0 or not done.stdout.strip():
            raise Failure(f"no activation token: {done.stderr.strip()}")
        return done.stdout.strip()

    def spend_token(self, token):
        """Activates a bare surface of our own with the token, which uses it up
        if it is still good; the compositor says nothing to the client either way."""
        done = subprocess.run([_activation_helper(), self.socket(), "spend", token],
                              capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Failure(f"the token could not be used: {done.stderr.strip()}")


class Sway(Compositor):
    """sway 1.7 on the headless backend, one 1024x768 output, no XWayland,
    with focus_on_window_activation as given ("urgent" is sway's default)."""

    needs = ("sway", "swaymsg", "grim")
    installer = "scripts/test.sh installs sway and grim"
    name = "sway"

    def __init__(self, user, on_activation="urgent"):
        super().__init__(user)
        self.on_activation = on_activation

    def _start_compositor(self):
        config = os.path.join(self.runtime, "sway.conf")
        with open(config, "w") as f:
            f.write("xwayland disable\n"
                    "output HEADLESS-1 resolution 1024x768 position 0 0 bg #336699 solid_color\n"
                    f"focus_on_window_activation {self.on_activation}\n")
        os.chmod(config, 0o644)
        # -d: wlroots' debug log, which tells a spent activation token.
        self.spawn("sway", ["sway", "-d", "-c", config], env=self._base_env(WLR_BACKENDS="headless",
                                                                             WLR_RENDERER="pixman",
                                                                             WLR_LIBINPUT_NO_DEVICES="1"),
                   stdout=self.log, stderr=subprocess.STDOUT)
        self.display = wait_until(lambda: self._found("wayland-[0-9]"), "sway's Wayland socket")
        self.ipc = wait_until(lambda: self._found("sway-ipc.*.sock"), "sway's IPC socket")
        wait_until(lambda: self.swaymsg("-t", "get_outputs", check_status=False), "sway to answer")

    def _found(self, pattern):
        names = [n for n in glob.glob(os.path.join(self.runtime, pattern)) if not n.endswith(".lock")]
        return os.path.basename(names[0]) if names else None

    def __exit__(self, *exc):
        super().__exit__(*exc)
        if exc and exc[0] is not None and hasattr(self, "log"):
            lines = self.log_text().splitlines()
            sys.stdout.write("sway's log (errors):\n" +
                             "\n".join([l for l in lines if "[ERROR]" in l][-15:]) + "\n")
        return False

    def env(self, **extra):
        env = self._base_env(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                             WAYLAND_DISPLAY=self.display, SWAYSOCK=os.path.join(self.runtime, self.ipc),
                             XDG_CONFIG_HOME=os.path.join(self.home, ".config"), QT_QPA_PLATFORM="wayland")
        env.update(extra)
        return env

    # The compositor's view.

    def swaymsg(self, *args, check_status=True):
        out = self.tool("swaymsg", "--raw", *args, check_status=check_status)
        return json.loads(out) if out.strip() else None

    def views(self):
        """Every window (view) sway manages, tiled or floating, as get_tree gives them."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and (node.get("app_id") or node.get("shell")):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree"))
        return found

    def view(self, title, pid=None):
        """The one window of this title, of the process pid started (setpriv
        and faketime start the program as a child of their own) if given."""
        family = descendants(pid) if pid is not None else None
        matching = [v for v in self.views()
                    if v.get("name") == title and (family is None or v.get("pid") in family)]
        return matching[0] if len(matching) == 1 else None

    def wait_view(self, title, pid=None, timeout=WAIT):
        return self.wait_shown(lambda: self.view(title, pid), f'one window titled "{title}"', timeout)

    def window_up(self, program, title=MAIN_TITLE):
        return self.wait_view(title, program.process.pid)

    def wait_no_view(self, title, timeout=WAIT):
        wait_until(lambda: not any(v.get("name") == title for v in self.views()),
                   f'the window "{title}" to go', timeout)

    def focus(self, view):
        self.swaymsg(f"[con_id={view['id']}]", "focus")
        wait_until(lambda: self.focused_id() == view["id"], f"{view.get('name')!r} focused")

    def focused_id(self):
        focused = [v["id"] for v in self.views() if v.get("focused")]
        return focused[0] if focused else None

    def screenshot(self, view, path):
        """The window's contents as the compositor draws them, title bar and border left out."""
        rect, inner = view["rect"], view["window_rect"]
        geometry = f"{rect['x'] + inner['x']},{rect['y'] + inner['y']} {inner['width']}x{inner['height']}"
        scratch = os.path.join(self.runtime, "shot.png")
        self.tool("grim", "-g", geometry, scratch)
        shutil.copyfile(scratch, path)

    def windows_of(self, pid):
        family = descendants(pid)
        return [f"{v.get('name')!r}: {v.get('type')}, focused {v.get('focused')}, urgent {v.get('urgent')}"
                for v in self.views() if v.get("pid") in family]

    def token_was_spent(self, token):
        """Whether a token had been used up before: sway (wlroots) rejects a
        spent one as unknown, which its debug log says."""
        rejected = "Rejecting activate request: unknown token"
        before = self.log_text().count(rejected)
        self.spend_token(token)
        self.swaymsg("-t", "get_version")  # the log is written by now
        return self.log_text().count(rejected) > before


class Mutter(Compositor):
    """GNOME's mutter on its headless backend with one virtual 1024x768
    monitor, Wayland only, on a D-Bus session of its own (mutter needs one).
    Its log (MUTTER_DEBUG) is its view of focus and attention."""

    needs = ("mutter", "dbus-daemon")
    installer = "scripts/test.sh installs mutter"
    name = "mutter"
    display = "wayland-e2e"

    def _start_compositor(self):
        _, self.bus = start_bus(
            lambda args, **popen: self.spawn("dbus-daemon", args, env=self._base_env(), **popen))
        self.spawn("mutter", ["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1024x768",
                              "--wayland-display", self.display],
                   env=self._base_env(DBUS_SESSION_BUS_ADDRESS=self.bus, MUTTER_DEBUG="window-ops,focus"),
                   stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(lambda: os.path.exists(self.socket()), "mutter's Wayland socket")

    def env(self, **extra):
        env = self._base_env(WAYLAND_DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus,
                             XDG_CONFIG_HOME=os.path.join(self.home, ".config"), QT_QPA_PLATFORM="wayland")
        env.update(extra)
        return env
