# SPDX-License-Identifier: GPL-3.0-or-later
"""What the Wayland scenarios need: a real compositor of Debian's (sway,
headless, drawing with pixman), run with the program as an unprivileged user
made for the test (sway refuses root), the compositor's own view of its
windows (swaymsg), its screenshots (grim), activation tokens as a launcher
asks for them (xdg-activation-v1, spoken on the compositor's socket), and the
program's accessible tree on a D-Bus session and AT-SPI bus of that user.

Standard library only, as the rest of the harness.
"""

import glob
import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import sys
import tempfile

from harness import (BUS_LAUNCHER, WAIT, Failure, Skip, check, require_screen_reader_tools, start, stop,
                     wait_until)

APP_ID = "io.github.velorru.Frasalinda"
USER = "frasalinda-e2e"
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")


class TestUser:
    """The account the compositor and the program run as: a system user made
    for the test when the harness runs as root, else the harness's own."""

    def __init__(self):
        if os.geteuid() != 0:
            entry = pwd.getpwuid(os.geteuid())
            self.wrap = lambda args: list(args)
        else:
            try:
                entry = pwd.getpwnam(USER)
            except KeyError:
                made = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir",
                                       "/nonexistent", "--shell", "/usr/sbin/nologin", USER],
                                      capture_output=True, text=True, timeout=WAIT)
                try:
                    entry = pwd.getpwnam(USER)  # made now, or by a test beside this one
                except KeyError:
                    raise Failure(f"cannot make the user {USER}: {made.stderr.strip()}") from None
            # --pdeathsig: the kernel forgets PR_SET_PDEATHSIG when the user
            # changes, so setpriv sets it again for what it runs.
            self.wrap = lambda args: ["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}",
                                      "--clear-groups", "--pdeathsig=KILL", "--", *args]
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def own(self, path, mode=0o700):
        os.chown(path, self.uid, self.gid)
        os.chmod(path, mode)

    def reachable(self, path, scratch):
        """path when the test user can read (and, for a program, run) it, else a
        copy of it in scratch: a clone in root's home is closed to that user."""
        check_args = ["test", "-r", path] + (["-a", "-x", path] if os.access(path, os.X_OK) else [])
        if subprocess.run(self.wrap(check_args), timeout=WAIT).returncode == 0:
            return path
        copy = os.path.join(scratch, os.path.basename(path))
        if not os.path.exists(copy):
            shutil.copy2(path, copy)
            os.chown(copy, self.uid, self.gid)
        return copy


def give(folder, user):
    """Hands a data folder and its files to the test user."""
    user.own(folder.path)
    for name in os.listdir(folder.path):
        os.lchown(folder.file(name), user.uid, user.gid)


def descendants(pid):
    """pid and every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    # The name, in parentheses, may hold blanks: the fields after it count.
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    family = {pid}
    grew = True
    while grew:
        grew = False
        for child, parent in parents.items():
            if parent in family and child not in family:
                family.add(child)
                grew = True
    return family


class Compositor:
    """What harness.Program and the scenarios ask of a desktop, for a
    compositor run as the test user in a runtime folder of its own."""

    def wrap(self, args):
        return self.user.wrap(args)

    def reachable(self, path):
        return self.user.reachable(path, self.runtime)

    def tool(self, *args, check_status=True, env=None):
        done = subprocess.run(self.wrap(args), env=env or self.env(), capture_output=True, timeout=WAIT)
        if check_status and done.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode("utf-8", errors="replace")


class Sway(Compositor):
    """sway 1.7 on the headless backend, one 1024x768 output, no XWayland,
    with focus_on_window_activation as given ("urgent" is sway's default)."""

    def __init__(self, on_activation="urgent"):
        for tool in ("sway", "swaymsg", "grim", "setpriv"):
            if not shutil.which(tool):
                raise Skip(f"needs {tool} (scripts/test.sh installs sway and grim)")
        self.on_activation = on_activation
        self.user = TestUser()
        self.processes = []
        self.programs = []  # the harness's Program keeps its own there

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.runtime = tempfile.mkdtemp(prefix="frasalinda-e2e-wl-")
        self.user.own(self.runtime)
        self.home = os.path.join(self.runtime, "home")
        os.mkdir(self.home)
        self.user.own(self.home)
        config = os.path.join(self.runtime, "sway.conf")
        with open(config, "w") as f:
            f.write("xwayland disable\n"
                    "output HEADLESS-1 resolution 1024x768 position 0 0 bg #336699 solid_color\n"
                    f"focus_on_window_activation {self.on_activation}\n")
        os.chmod(config, 0o644)
        self.log = tempfile.TemporaryFile()
        # -d: wlroots' debug log, which tells a spent activation token.
        self.processes.append(start(self.user.wrap(["sway", "-d", "-c", config]), env=self._base_env(),
                                    stdout=self.log, stderr=subprocess.STDOUT))
        self.display = wait_until(lambda: self._found("wayland-[0-9]"), "sway's Wayland socket")
        self.ipc = wait_until(lambda: self._found("sway-ipc.*.sock"), "sway's IPC socket")
        wait_until(lambda: self.swaymsg("-t", "get_outputs", check_status=False), "sway to answer")

    def _found(self, pattern):
        names = [n for n in glob.glob(os.path.join(self.runtime, pattern)) if not n.endswith(".lock")]
        return os.path.basename(names[0]) if names else None

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "FRASALINDA_", "XDG_", "WAYLAND", "LD_PRELOAD", "FAKETIME",
                                    "DISPLAY", "DBUS_", "SWAYSOCK", "WLR_", "DESKTOP_STARTUP_ID"))}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, WLR_BACKENDS="headless",
                   WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        return env

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop(process)
        if exc and exc[0] is not None and hasattr(self, "log"):
            lines = self.log_text().decode(errors="replace").splitlines()
            sys.stdout.write("sway's log (errors):\n" +
                             "\n".join([l for l in lines if "[ERROR]" in l][-15:]) + "\n")
        if hasattr(self, "runtime"):
            shutil.rmtree(self.runtime, ignore_errors=True)
        return False

    # What harness.Program asks of a desktop.

    def env(self, **extra):
        env = self._base_env()
        env.update(WAYLAND_DISPLAY=self.display, SWAYSOCK=os.path.join(self.runtime, self.ipc),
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
        return wait_until(lambda: self.view(title, pid), f'one window titled "{title}"', timeout)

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

    # A launcher's activation token, asked of the compositor as any Wayland
    # client asks for one: xdg_activation_v1.get_activation_token, commit,
    # and the token from its done event.

    def activation_token(self):
        return activation_token(os.path.join(self.runtime, self.display))

    def token_was_spent(self, token):
        """Whether a token had been used up before: sway (wlroots) rejects a
        spent one as unknown, which its debug log says."""
        rejected = b"Rejecting activate request: unknown token"
        before = self.log_text().count(rejected)
        spend_token(os.path.join(self.runtime, self.display), token)
        self.swaymsg("-t", "get_version")  # the log is written by now
        return self.log_text().count(rejected) > before

    def log_text(self):
        self.log.seek(0)
        return self.log.read()


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _message(object_id, opcode, payload=b""):
    return struct.pack("<II", object_id, (8 + len(payload)) << 16 | opcode) + payload


def activation_token(socket_path, app_id=APP_ID):
    return _activation(socket_path, lambda request: request.token(app_id))


def spend_token(socket_path, token):
    """Activates a bare surface of our own with the token, which uses it up if
    it is still good; the compositor says nothing to the client either way."""
    _activation(socket_path, lambda request: request.spend(token))


def _activation(socket_path, then):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(WAIT)
        connection.connect(socket_path)
        buffered = b""

        def events():
            nonlocal buffered
            while True:
                while len(buffered) >= 8:
                    object_id, word = struct.unpack_from("<II", buffered)
                    size = word >> 16
                    if len(buffered) < size:
                        break
                    yield object_id, word & 0xFFFF, buffered[8:size]
                    buffered = buffered[size:]
                more = connection.recv(4096)
                if not more:
                    raise Failure("the compositor closed the connection")
                buffered += more

        def text(payload):
            length = struct.unpack_from("<I", payload)[0]
            return payload[4:4 + length - 1].decode()

        # wl_display (1): get_registry -> 2, sync -> 3; globals arrive before the sync's done.
        connection.sendall(_message(1, 1, struct.pack("<I", 2)) + _message(1, 0, struct.pack("<I", 3)))
        names = {}
        for object_id, opcode, payload in events():
            if object_id == 2 and opcode == 0:
                names[text(payload[4:])] = struct.unpack_from("<I", payload)[0]
            elif object_id == 3:
                break
            elif object_id == 1 and opcode == 0:
                raise Failure(f"Wayland error: {payload!r}")
        check("xdg_activation_v1" in names, "the compositor offers xdg_activation_v1")

        def bind(interface, version, new_id):
            return _message(2, 0, struct.pack("<I", names[interface]) + _string(interface)
                            + struct.pack("<II", version, new_id))

        class Request:
            @staticmethod
            def token(app_id):
                # bind -> 4, get_activation_token -> 5, set_app_id, commit; done brings the token.
                connection.sendall(bind("xdg_activation_v1", 1, 4) + _message(4, 1, struct.pack("<I", 5))
                                   + _message(5, 1, _string(app_id)) + _message(5, 3))
                for object_id, opcode, payload in events():
                    if object_id == 5 and opcode == 0:
                        return text(payload)
                    if object_id == 1 and opcode == 0:
                        raise Failure(f"Wayland error: {payload!r}")

            @staticmethod
            def spend(token):
                # New ids go up one by one: bind -> 4, wl_compositor -> 5,
                # create_surface -> 6, activate, sync -> 7.
                connection.sendall(bind("xdg_activation_v1", 1, 4) + bind("wl_compositor", 1, 5)
                                   + _message(5, 0, struct.pack("<I", 6))
                                   + _message(4, 2, _string(token) + struct.pack("<I", 6))
                                   + _message(1, 0, struct.pack("<I", 7)))
                for object_id, opcode, payload in events():
                    if object_id == 7:
                        return None
                    if object_id == 1 and opcode == 0:
                        raise Failure(f"Wayland error: {payload!r}")

        return then(Request)


class Mutter(Compositor):
    """GNOME's mutter on its headless backend with one virtual 1024x768
    monitor, Wayland only, on a D-Bus session of its own (mutter needs one).
    Its log (MUTTER_DEBUG) is its view of focus and attention."""

    def __init__(self):
        for tool in ("mutter", "dbus-daemon", "setpriv"):
            if not shutil.which(tool):
                raise Skip(f"needs {tool} (scripts/test.sh installs mutter)")
        self.user = TestUser()
        self.processes = []
        self.programs = []  # the harness's Program keeps its own there
        self.display = "wayland-e2e"

    def __enter__(self):
        try:
            self.runtime = tempfile.mkdtemp(prefix="frasalinda-e2e-wl-")
            self.user.own(self.runtime)
            self.home = os.path.join(self.runtime, "home")
            os.mkdir(self.home)
            self.user.own(self.home)
            read_end, write_end = os.pipe()
            self.processes.append(start(
                self.user.wrap(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"]),
                pass_fds=[write_end], env=self._base_env(), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))
            os.close(write_end)
            with os.fdopen(read_end) as announced:
                self.bus = announced.readline().strip()
            check(self.bus.startswith("unix:"), "dbus-daemon did not announce its address")
            self.log = tempfile.TemporaryFile()
            self.processes.append(start(
                self.user.wrap(["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                                "1024x768", "--wayland-display", self.display]),
                env=self._base_env(DBUS_SESSION_BUS_ADDRESS=self.bus,
                                   MUTTER_DEBUG="window-ops,focus"),
                stdout=self.log, stderr=subprocess.STDOUT))
            wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.display)),
                       "mutter's Wayland socket")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _base_env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "FRASALINDA_", "XDG_", "WAYLAND", "LD_PRELOAD", "FAKETIME",
                                    "DISPLAY", "DBUS_", "DESKTOP_STARTUP_ID", "MUTTER_"))}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, **extra)
        return env

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop(process)
        if hasattr(self, "runtime"):
            shutil.rmtree(self.runtime, ignore_errors=True)
        return False

    def env(self, **extra):
        env = self._base_env(WAYLAND_DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus,
                             XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                             QT_QPA_PLATFORM="wayland")
        env.update(extra)
        return env

    def activation_token(self):
        return activation_token(os.path.join(self.runtime, self.display))

    def log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")


class AccessibleSession:
    """A D-Bus session and the AT-SPI bus of the test user, for the program
    to put its accessible tree on and for atspi_client.py to read it."""

    def __init__(self, sway):
        require_screen_reader_tools()
        self.sway = sway

    def __enter__(self):
        self.processes = []
        try:
            # The compositor's own session bus when it has one (mutter), else a new one.
            self.address = getattr(self.sway, "bus", None)
            if not self.address:
                read_end, write_end = os.pipe()
                self.processes.append(start(
                    self.sway.wrap(["dbus-daemon", "--session", "--nofork",
                                    f"--print-address={write_end}"]),
                    pass_fds=[write_end], env=self.sway.env(), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL))
                os.close(write_end)
                with os.fdopen(read_end) as announced:
                    self.address = announced.readline().strip()
                check(self.address.startswith("unix:"), "dbus-daemon did not announce its address")
            self.processes.append(start(self.sway.wrap([BUS_LAUNCHER, "--launch-immediately"]),
                                        env=self.env(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
            wait_until(self._bus_up, "the accessibility bus")
        except BaseException:
            self.__exit__()
            raise
        return self

    def env(self, **extra):
        return self.sway.env(DBUS_SESSION_BUS_ADDRESS=self.address, **extra)

    def program_env(self):
        """What the program needs to put its tree on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def _bus_up(self):
        out = self.sway.tool("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                             "string:org.a11y.Bus", check_status=False, env=self.env())
        return "boolean true" in out

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop(process)
        return False

    def client(self, *args, pids=None):
        env = self.env(**({"FRASALINDA_E2E_PIDS": " ".join(map(str, pids))} if pids else {}))
        done = subprocess.run(self.sway.wrap([sys.executable, "-B", self.sway.reachable(CLIENT), *args]),
                              env=env,
                              capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Failure(f"atspi_client.py {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def tree(self, program=None):
        """The accessible tree of the program; of this one (a harness.Program)
        when two run side by side."""
        return json.loads(self.client("tree", pids=program and descendants(program.process.pid)))

    def press(self, window, button, program=None):
        self.client("press", window, button, pids=program and descendants(program.process.pid))

    def set_text(self, window, box, text):
        self.client("settext", window, box, text)
