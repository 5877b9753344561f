# SPDX-License-Identifier: GPL-3.0-or-later
"""What every end-to-end scenario needs: its own X server (and a window
manager when asked), the real program in a fresh data folder, waits for
windows and for the end of the process, and the files the program writes.

Standard library only. Every process started here dies with the harness, even
when ctest kills it, and is ended in order when a scenario finishes.
"""

import codecs
import ctypes
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

WAIT = 30.0  # seconds; generous, the usual wait is a fraction of a second
POLL = 0.02
# A window not up after this long is out of the ordinary: the harness records
# what the program, the window manager and the X server are doing (record_slow_wait).
SLOW = 5.0

ERROR_TITLE = "Control de errores de Ve-LoRu"
MAIN_TITLE = "Frasalinda"
CONF_TITLE = "Configuración"
ABOUT_TITLE = "Acerca de Ve-LoRu"
SEPARATOR = b"-" * 48 + b"\r\n"
CREDIT_TEXT = "Frasalinda © Ve-LoRu - una cita distinta cada día"
# The Windows build runs under Wine (FRASALINDA_E2E_WINE=1): started with wine,
# writing its files in a Western Windows' code page, Windows-1252.
UNDER_WINE = os.environ.get("FRASALINDA_E2E_WINE") == "1"
WRITTEN = "cp1252" if UNDER_WINE else "utf-8"  # the code page of what the program writes
CREDIT = CREDIT_TEXT.encode(WRITTEN) + b"\r\n"
WINDOWS_1252 = {"FRASALINDA_CODEPAGE": "WINDOWS-1252"}

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests
PROBE_TITLE = "frasalinda-e2e-probe"  # the harness's own window, to see the window manager work


class Failure(Exception):
    pass


class Skip(Exception):
    pass


# The accessibility bus and the screen reader's side of it.
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def require_screen_reader_tools():
    """Skips the scenario unless what an AT-SPI session needs is installed."""
    missing = [what for what, there in [
        ("at-spi2-core", os.path.exists(BUS_LAUNCHER)),
        ("dbus-daemon", shutil.which("dbus-daemon")),
        ("dbus-send", shutil.which("dbus-send")),
        ("python3-pyatspi", importlib.util.find_spec("pyatspi"))] if not there]
    if missing:
        raise Skip("needs " + ", ".join(missing) + " (scripts/test.sh installs them)")


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  actual   {shorten(actual)}\n  expected {shorten(expected)}")


def shorten(value):
    text = repr(value)
    return text if len(text) <= 300 else text[:300] + f"... ({len(value)} long)"


def firma_writes(folder, writes, count):
    """A condition for wait_until: each new firma.txt (told apart by its
    modification time) goes into writes as (stamp, bytes); true once there
    are count of them."""
    def more():
        try:
            data = folder.read("firma.txt")
            stamp = os.stat(folder.file("firma.txt")).st_mtime_ns
        except FileNotFoundError:
            return False
        if not writes or writes[-1][0] != stamp:
            writes.append((stamp, data))
        return len(writes) >= count
    return more


def wait_until(condition, what, timeout=WAIT, slow=None):
    """The first true value of condition(); slow(seconds) is called once if
    SLOW seconds go by without one."""
    started = time.monotonic()
    deadline = started + timeout
    while True:
        value = condition()
        if value:
            return value
        now = time.monotonic()
        if slow is not None and now - started > SLOW:
            slow(now - started)
            slow = None
        if now > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL)


def _die_with_harness():
    # PR_SET_PDEATHSIG: a child killed along with the harness leaves nothing behind.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


def start(args, **kwargs):
    return subprocess.Popen(args, preexec_fn=_die_with_harness, **kwargs)


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def firma(style_block, quote, credit=CREDIT):
    """firma.txt as the program writes it: in the system's code page (UTF-8 on
    Linux) unless another credit line says otherwise."""
    return style_block + b"\r\n" + SEPARATOR + quote + b"\r\n" + SEPARATOR + credit


def firma_1252(style_block, quote):
    """firma.txt as the program writes it with FRASALINDA_CODEPAGE=WINDOWS-1252."""
    return firma(style_block, quote, CREDIT_TEXT.encode("cp1252") + b"\r\n")


# Windows-1252 leaves five bytes undefined; the program reads them as the C1
# controls of the same value.
codecs.register_error("frasalinda-c1", lambda error: (chr(error.object[error.start]), error.start + 1))


def line_text(line):
    """A line's text as the program reads it: UTF-8 when it is valid UTF-8, else Windows-1252."""
    try:
        return line.decode("utf-8")
    except UnicodeDecodeError:
        return line.decode("cp1252", errors="frasalinda-c1")


# What the quote box would break a line at, and a quote therefore shows and writes as a space.
QUOTE_LINE_BREAKERS = "\u2028\u2029\ufdd0\ufdd1"


def written_quote(line):
    """A library line as the program writes it: one line, line breakers as spaces, in UTF-8."""
    text = line_text(line)
    for breaker in QUOTE_LINE_BREAKERS:
        text = text.replace(breaker, " ")
    return text.encode("utf-8")


def written_style(style_bytes):
    """sign.vlr as firma.txt's signature block: every line ended by CR LF, in UTF-8."""
    return b"".join(line_text(line).replace("\u2028", "\r\n").replace("\u2029", "\r\n")
                    .encode("utf-8") + b"\r\n" for line in split_lines(style_bytes))


def quote_of(firma_bytes):
    """The quote line: between the last two separators (the signature may hold anything)."""
    tail = b"\r\n" + SEPARATOR
    second = firma_bytes.rfind(tail)
    first = firma_bytes.rfind(tail, 0, second)
    if first < 0 or second < 0:
        raise Failure(f"firma.txt out of shape: {shorten(firma_bytes)}")
    return firma_bytes[first + len(tail):second]


def split_lines(data):
    """Lines as the program reads them: CR LF, CR or LF end a line."""
    lines = re.split(rb"\r\n|\r|\n", data)
    if data and data[-1:] in (b"\r", b"\n"):
        lines.pop()
    return lines if data else []


_folders = []  # removed when the scenario ends, however it ends


class DataFolder:
    """A fresh temporary data folder; the program's working directory."""

    def __init__(self, parent=None):
        self.path = tempfile.mkdtemp(prefix="frasalinda-e2e-", dir=parent)
        _folders.append(self)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def leftovers(self, path=None):
        """Temporary files of the safe replacement, had any been left behind."""
        names = os.listdir(path or self.path)
        return [n for n in names if n.startswith((".firma.txt.", ".sign.vlr."))]

    def snapshot(self, path=None):
        folder = path or self.path
        files = {}
        for name in sorted(os.listdir(folder)):
            full = os.path.join(folder, name)
            if os.path.isfile(full) and not os.path.islink(full):
                with open(full, "rb") as f:
                    files[name] = (f.read(), os.stat(full).st_mode & 0o7777)
            else:
                files[name] = None
        return files

    def mark(self, name="firma.txt"):
        """Puts a marker in place of the file; any write by the program replaces it."""
        self.write(name, b"marker\r\n")

    def wait_rewritten(self, name="firma.txt", timeout=WAIT):
        def rewritten():
            try:
                data = self.read(name)
            except FileNotFoundError:
                return None
            return data if data != b"marker\r\n" else None
        return wait_until(rewritten, f"{name} to be rewritten", timeout)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Desktop:
    """An X server of its own on a free display, optionally with openbox."""

    def __init__(self, window_manager=False, screen="1024x768"):
        self.window_manager = window_manager
        self.screen = screen
        self.processes = []
        self.programs = []  # started on this display, for a slow wait's record
        self.home = tempfile.mkdtemp(prefix="frasalinda-e2e-home-")
        os.chmod(self.home, 0o700)
        self.display = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        read_end, write_end = os.pipe()
        server = start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen + "x24",
                        "-nolisten", "tcp", "-noreset"],
                       pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(server)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        check(number.isdigit(), "Xvfb did not announce its display")
        self.display = ":" + number
        if self.window_manager:
            self.processes.append(start(["openbox", "--sm-disable"], env=self.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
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

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop(process)
        shutil.rmtree(self.home, ignore_errors=True)
        return False

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "FRASALINDA_", "XDG_", "WAYLAND", "LD_PRELOAD", "FAKETIME"))}
        env.update(DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_STATE_HOME=os.path.join(self.home, ".local", "state"), QT_QPA_PLATFORM="xcb")
        env.update(extra)
        return env

    def tool(self, *args, check_status=True):
        done = subprocess.run(args, env=self.env(), capture_output=True, timeout=WAIT)
        if check_status and done.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode("utf-8", errors="replace")

    # Windows

    def windows(self, title):
        """Mapped windows whose title is exactly this."""
        out = self.tool("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$",
                        check_status=False)
        return [int(w) for w in out.split()]

    def wait_window(self, title, timeout=WAIT):
        what = f'a window titled "{title}"'
        started = time.monotonic()
        window = wait_until(lambda: self.windows(title), what, timeout,
                            slow=lambda seconds: self.record_slow_wait(what, seconds))[0]
        note_wait(what, time.monotonic() - started)
        return window

    def wait_no_window(self, title, timeout=WAIT):
        wait_until(lambda: not self.windows(title), f'the window "{title}" to go', timeout)

    def client_geometry(self, window):
        info = self.tool("xwininfo", "-id", str(window))
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def record_slow_wait(self, what, seconds):
        """Prints what every process of this display is doing while a window is
        overdue: each program's and the window manager's and X server's state,
        threads and stacks, the program's windows and the display's window tree."""
        out = [f"=== SLOW WAIT: {seconds:.1f} s for {what} on {self.display} "
               f"(load {_read('/proc/loadavg').strip()})"]
        names = ["Xvfb", "openbox"] if self.window_manager else ["Xvfb"]
        for name, process in zip(names, self.processes):
            out += _process_record(process.pid, name)
        for program in self.programs:
            out += _process_record(program.process.pid, "program")
            if program.running():
                out += [f"--- windows of pid {program.process.pid}"]
                ids = self.tool("xdotool", "search", "--pid", str(program.process.pid),
                                check_status=False).split()
                for window in ids:
                    out += [line for line in self.tool("xwininfo", "-id", window,
                                                       check_status=False).splitlines()
                            if "Window id" in line or "Map State" in line]
                    out += self.tool("xprop", "-id", window, "WM_STATE", "_NET_WM_STATE",
                                     "WM_NAME", check_status=False).splitlines()
                if not ids:
                    out.append("(none)")
            out += ["--- program output so far", program.output().rstrip()]
        answered = time.monotonic()
        out += ["--- root window"] + self.tool(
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
        out += ["--- root window events in the next second"] + (events[:40] or ["(none)"])
        out.append("=== end of record")
        print("\n".join(out), flush=True)
        note_wait(what, seconds, record="\n".join(out))

    # Input: real pointer and keyboard events through the XTEST extension.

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
                             env=self.desktop.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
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


def _read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError as error:
        return f"({error.strerror})"


def _process_record(pid, label):
    """A process as /proc and its stacks show it: state, CPU time, each
    thread's state and kernel wait channel, the kernel and user stacks."""
    base = f"/proc/{pid}"
    out = [f"--- {label}, pid {pid}"]
    if not os.path.exists(base):
        return out + ["(gone)"]
    keep = ("State", "Threads", "VmRSS", "SigPnd", "ShdPnd", "SigBlk",
            "voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")
    out += [line for line in _read(base + "/status").splitlines() if line.split(":")[0] in keep]
    fields = _read(base + "/stat").rsplit(")", 1)[-1].split()
    if len(fields) > 12:
        ticks = os.sysconf("SC_CLK_TCK")
        out.append(f"CPU: user {int(fields[11]) / ticks:.2f} s, system {int(fields[12]) / ticks:.2f} s")
    try:
        tasks = sorted(os.listdir(base + "/task"), key=int)
    except OSError:
        tasks = []
    for task in tasks:
        stat = _read(f"{base}/task/{task}/stat")
        state = stat.rsplit(")", 1)[-1].split()[:1]
        out.append(f"thread {task} {_read(f'{base}/task/{task}/comm').strip()}: "
                   f"{' '.join(state)} in {_read(f'{base}/task/{task}/wchan').strip() or '-'}")
    out += ["kernel stack:"] + _read(base + "/stack").splitlines()
    for tool in (["eu-stack", "-p", str(pid)],
                 ["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt"]):
        if shutil.which(tool[0]):
            try:
                done = subprocess.run(tool, capture_output=True, timeout=20)
                out += [f"user stack ({tool[0]}):"] + done.stdout.decode(errors="replace").splitlines()
            except subprocess.TimeoutExpired:
                out.append(f"({tool[0]} took over 20 s)")
            break
    else:
        out.append("(no eu-stack or gdb for the user stack)")
    return out


def note_wait(what, seconds, record=None):
    """With FRASALINDA_E2E_RECORDS set to a folder, every awaited window's
    wait goes into waits.log there, and a slow wait's record into a file of its own."""
    folder = os.environ.get("FRASALINDA_E2E_RECORDS")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    test = " ".join(sys.argv[1:])
    if record is not None:
        name = f"slow-{time.strftime('%H%M%S')}-{os.getpid()}.txt"
        with open(os.path.join(folder, name), "w") as f:
            f.write(f"{test}\n{record}\n")
        return
    with open(os.path.join(folder, "waits.log"), "a") as f:
        f.write(f"{time.strftime('%H:%M:%S')} {seconds:6.2f} {test}: {what}\n")


_programs = []  # every program started, for its output when a scenario fails


class Program:
    """The real frasalinda in its own process, working in the data folder."""

    def __init__(self, desktop, binary, folder, faketime=None, **env):
        args = [binary]
        if UNDER_WINE:
            if faketime:
                # Wine's timers run on wineserver's clock, which faketime does not reach.
                raise Skip("no fast clock under Wine")
            args = ["wine"] + args
        elif faketime:
            args = ["faketime", "-f", faketime] + args
        # A desktop whose programs run as another user says how to start them.
        args = getattr(desktop, "wrap", list)(args)
        self.log = tempfile.TemporaryFile()
        self.process = start(args, cwd=folder.path, env=desktop.env(**env),
                             stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        _programs.append(self)
        desktop.programs.append(self)

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout:.0f} s") from None

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        stop(self.process)


def program_binary():
    """The built program, as ctest passes it (or a path relative to where the
    harness was started: the program itself runs in its data folder)."""
    return os.path.abspath(os.environ["FRASALINDA_BINARY"])


def cases(*names):
    """Declares the cases a scenario runs in, each a test of its own named
    scenario:case; "" is the scenario run without a case."""
    def declare(scenario):
        scenario.cases = names
        return scenario
    return declare


def listed(scenarios):
    """Every test of a script's scenarios, as run() takes them on the command line."""
    return [name + (":" + case if case else "")
            for name, scenario in scenarios.items() for case in getattr(scenario, "cases", ("",))]


def run(scenarios):
    """Runs the scenario named on the command line: exit 0 passed, 1 failed, 77
    skipped. With --list, prints every scenario and case, one a line: ctest
    makes a test of each."""
    if sys.argv[1:] == ["--list"]:
        print("\n".join(listed(scenarios)))
        return 0
    if len(sys.argv) != 2 or sys.argv[1] not in listed(scenarios):
        print(f"usage: {sys.argv[0]} --list | <scenario>[:<case>]; "
              f"tests: {', '.join(listed(scenarios))}", file=sys.stderr)
        return 2
    name, _, case = sys.argv[1].partition(":")
    try:
        try:
            scenarios[name](*([case] if case else []))
        finally:
            for program in _programs:
                program.stop()
            for folder in _folders:
                folder.remove()
    except Failure as failure:
        print(f"FAIL {sys.argv[1]}: {failure}")
        for program in _programs:
            if program.output().strip():
                print("program output:\n" + program.output())
        return 1
    except Skip as skip:
        print(f"SKIP {sys.argv[1]}: {skip}")
        return SKIPPED
    print(f"PASS {sys.argv[1]}")
    return 0
