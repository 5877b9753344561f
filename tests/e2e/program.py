# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program and what it writes: the texts of its windows, firma.txt
as it must come out, a fresh data folder, the program in its own process on
a desktop (an X display or a Wayland compositor, both of the shape of
Desktop below), and the waits for what it does.

Every process started here dies with the test process, even when ctest kills
it (PR_SET_PDEATHSIG), and is ended in order when a scenario finishes.
"""

import codecs
import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

import diagnostics

WAIT = 30.0  # seconds; generous, the usual wait is a fraction of a second
POLL = 0.02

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


class Failure(AssertionError):
    """Something the scenario waited for did not happen."""


def shorten(value):
    text = repr(value)
    return text if len(text) <= 300 else text[:300] + f"... ({len(value)} long)"


def wait_until(condition, what, timeout=WAIT, slow=None):
    """The first true value of condition(); slow(seconds) is called once if
    diagnostics.SLOW seconds go by without one."""
    started = time.monotonic()
    deadline = started + timeout
    while True:
        value = condition()
        if value:
            return value
        now = time.monotonic()
        if slow is not None and now - started > diagnostics.SLOW:
            slow(now - started)
            slow = None
        if now > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL)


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


# --- Processes ---------------------------------------------------------------


def _die_with_harness():
    # PR_SET_PDEATHSIG: a child killed along with the harness leaves nothing behind.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


def start(args, **kwargs):
    return subprocess.Popen(args, preexec_fn=_die_with_harness, **kwargs)


def start_bus(launch):
    """A session bus of its own: launch(args, **popen_arguments) starts the
    dbus-daemon. Its process and the address it announced; a daemon that
    ends without one is told with what it said."""
    read_end, write_end = os.pipe()
    with tempfile.TemporaryFile() as said:
        process = launch(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                         pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=said)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            address = announced.readline().strip()
        if not address.startswith("unix:"):
            try:
                status = process.wait(WAIT)
            except subprocess.TimeoutExpired:
                status = "still running"
            said.seek(0)
            raise Failure(f"dbus-daemon did not announce its address (status {status}): "
                          f"{said.read().decode(errors='replace').strip() or 'it said nothing'}")
    return process, address


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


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


# --- What the program writes -------------------------------------------------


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


def as_shown(data):
    """File bytes as a text box shows them, one "\\n" per line end."""
    return "\n".join(line_text(line) for line in data.split(b"\r\n"))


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


# --- The data folder ---------------------------------------------------------

_folders = []  # removed when the scenario ends, however it ends (conftest.py)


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


# --- The desktop and the program on it ---------------------------------------


class Desktop:
    """The shape every desktop of the scenarios has, an X display or a Wayland
    compositor: a context manager that starts its processes (each with a
    label for the slow-window record) and ends them in reverse order; env()
    for what runs on it, wrap() for how (as another user or not), tool() to
    run a program there and read its output, and the programs started on it."""

    name = "desktop"
    # What the scenarios' own environment must not hand to what runs on a desktop.
    FOREIGN = ("QT_", "FRASALINDA_", "XDG_", "WAYLAND", "LD_PRELOAD", "FAKETIME", "DISPLAY",
               "DBUS_", "SWAYSOCK", "WLR_", "DESKTOP_STARTUP_ID", "MUTTER_", "AT_SPI_")

    def __init__(self):
        self.processes = []
        self.programs = []  # started on this desktop, for a slow wait's record

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for program in self.programs:
            program.stop()
        for process in reversed(self.processes):
            stop(process)
        self._remove()
        return False

    def _start(self):
        raise NotImplementedError

    def _remove(self):
        pass

    def spawn(self, label, args, **kwargs):
        """A process of the desktop itself, ended with it."""
        return self.own(start(self.wrap(args), **kwargs), label)

    def own(self, process, label):
        """A process started for this desktop (a panel, a tray): ended with it."""
        process.label = label
        self.processes.append(process)
        return process

    def give(self, folder):
        """Hands a data folder to the user programs run as here."""

    def window_up(self, program, title=MAIN_TITLE):
        """Waits for the program's window of this title; the desktop's handle
        of it, or None where the desktop has no view of its own windows."""
        return None

    def clean_env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith(self.FOREIGN)}
        env.update(extra)
        return env

    def env(self, **extra):
        raise NotImplementedError

    def wrap(self, args):
        return list(args)

    def reachable(self, path):
        return path

    def tool(self, *args, check_status=True, env=None):
        done = subprocess.run(self.wrap(args), env=env or self.env(), capture_output=True, timeout=WAIT)
        if check_status and done.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode("utf-8", errors="replace")

    def run(self, folder, binary=None, faketime=None, args=(), **env):
        """The program (by default the one built) started in a data folder, with args."""
        return Program(self, self.reachable(binary or program_binary()), folder, faketime=faketime,
                       args=args, **env)

    # What the slow-window record adds of this desktop's own view.

    def windows_of(self, pid):
        return []

    def state(self):
        return []

    def record_slow_wait(self, what, seconds):
        diagnostics.record(self, what, seconds)

    def wait_shown(self, condition, what, timeout=WAIT):
        """wait_until for a window: a slow one leaves its record, and every
        wait its note."""
        started = time.monotonic()
        value = wait_until(condition, what, timeout, slow=lambda seconds: self.record_slow_wait(what, seconds))
        diagnostics.note_wait(what, time.monotonic() - started)
        return value


_programs = []  # every program started, for its output when a scenario fails


class Program:
    """The real frasalinda in its own process, working in the data folder."""

    def __init__(self, desktop, binary, folder, faketime=None, args=(), **env):
        args = [binary, *args]
        if UNDER_WINE:
            if faketime:
                # Wine's timers run on wineserver's clock, which faketime does not reach.
                pytest.skip("no fast clock under Wine")
            args = ["wine"] + args
        elif faketime:
            args = ["faketime", "-f", faketime] + args
        self.log = tempfile.TemporaryFile()
        self.process = start(desktop.wrap(args), cwd=folder.path, env=desktop.env(**env),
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
    tests were started: the program itself runs in its data folder)."""
    binary = os.environ.get("FRASALINDA_BINARY")
    if not binary:
        pytest.fail("FRASALINDA_BINARY must name the program to test (ctest sets it)")
    return os.path.abspath(binary)
