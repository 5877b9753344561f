# SPDX-License-Identifier: GPL-3.0-or-later
"""What the mail client scenarios share: a loopback SMTP server that keeps
what it is sent, a scratch home for the test user (users.MAIL_USER as root:
mail clients refuse root or write where they should not), processes
started as that user and all ended afterwards, and the text of a received
message as its reader sees it."""

import ctypes
import email
import email.policy
import os
import secrets
import shutil
import signal
import socketserver
import subprocess
import tempfile
import threading
import time

from program import WAIT, Failure, wait_until


# --- The outgoing server -----------------------------------------------------


class _Session(socketserver.StreamRequestHandler):
    timeout = WAIT  # a client that stops talking does not hold the test
    LIMIT = 16 * 1024 * 1024

    def reply(self, text):
        self.wfile.write(text.encode("ascii") + b"\r\n")

    def handle(self):
        self.reply("220 catcher.invalid ESMTP")
        sender, recipients = None, []
        while True:
            try:
                line = self.rfile.readline(4096)
            except OSError:
                return
            if not line:
                return
            command = line.decode("ascii", errors="replace").strip()
            verb = command[:4].upper()
            if verb == "EHLO":
                self.reply("250-catcher.invalid")
                self.reply("250 8BITMIME")
            elif verb == "HELO":
                self.reply("250 catcher.invalid")
            elif verb == "MAIL":
                sender, recipients = command[10:].strip(), []
                self.reply("250 OK")
            elif verb == "RCPT":
                recipients.append(command[8:].strip())
                self.reply("250 OK")
            elif verb == "DATA":
                if sender is None or not recipients:
                    self.reply("503 MAIL and RCPT first")
                    continue
                self.reply("354 End with <CR><LF>.<CR><LF>")
                data = self.read_data()
                if data is None:
                    return
                self.server.catcher.keep(sender, recipients, data)
                sender, recipients = None, []
                self.reply("250 OK kept")
            elif verb in ("RSET", "NOOP"):
                sender, recipients = (None, []) if verb == "RSET" else (sender, recipients)
                self.reply("250 OK")
            elif verb == "QUIT":
                self.reply("221 Bye")
                return
            else:
                self.reply("502 Not implemented")

    def read_data(self):
        lines = []
        size = 0
        while True:
            line = self.rfile.readline(self.LIMIT)
            if not line:
                return None
            if line in (b".\r\n", b".\n"):
                return b"".join(lines)
            size += len(line)
            if size > self.LIMIT:
                return None
            lines.append(line[1:] if line.startswith(b"..") else line)  # dot-stuffing


class SmtpCatcher:
    """An SMTP server on 127.0.0.1 (a free port) that accepts every message and
    keeps it, as it came over the wire. No TLS, no authentication: the
    scratch accounts use neither."""

    def __init__(self):
        self.messages = []
        self.lock = threading.Lock()

    def __enter__(self):
        socketserver.ThreadingTCPServer.daemon_threads = True
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), _Session)
        self.server.catcher = self
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.1,), daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        return False

    def keep(self, sender, recipients, data):
        with self.lock:
            self.messages.append((sender, recipients, data))

    def wait_message(self, what, timeout=WAIT, number=1):
        """The number-th message received: (envelope sender, recipients, bytes)."""
        def arrived():
            with self.lock:
                return self.messages[number - 1] if len(self.messages) >= number else None
        return wait_until(arrived, what, timeout)


# --- What the reader sees ------------------------------------------------------


def _unflow(text, delsp):
    """Joins the lines of a format=flowed text (RFC 3676) as a reader does."""
    joined, pending = [], None
    for line in text.split("\n"):
        if line.startswith(" "):
            line = line[1:]  # space-stuffing
        flowed = line.endswith(" ") and line != "-- "
        if flowed and delsp:
            line = line[:-1]
        pending = line if pending is None else pending + line
        if not flowed:
            joined.append(pending)
            pending = None
    if pending is not None:
        joined.append(pending)
    return "\n".join(joined)


def received_text(raw):
    """The plain text of a message as its reader sees it: the transfer
    encoding and the charset decoded, format=flowed lines joined, lines ended
    by LF. The wire's CR LF ends a line; any other CR in the result was sent."""
    message = email.message_from_bytes(raw.replace(b"\r\n", b"\n"), policy=email.policy.compat32)
    part = next((p for p in message.walk() if p.get_content_type() == "text/plain"), None)
    assert part is not None, f"a text/plain part in the message: {raw[:2000]!r}"
    payload = part.get_payload(decode=True)
    if part.get("Content-Transfer-Encoding", "7bit").strip().lower() == "base64":
        payload = payload.replace(b"\r\n", b"\n")  # base64 text is CR LF by definition
    charset = part.get_content_charset() or "us-ascii"
    try:
        text = payload.decode(charset)
    except (LookupError, UnicodeDecodeError) as error:
        raise Failure(f"the body is not valid {charset}: {error}: {payload[:2000]!r}") from None
    if (part.get_param("format") or "").lower() == "flowed":
        text = _unflow(text, (part.get_param("delsp") or "").lower() == "yes")
    return text


# --- The user and the home -------------------------------------------------------


def _reap_orphans():
    """Reaps the processes this one adopted as their subreaper once they have
    ended: a container's first process may never reap them, and a zombie
    still carries the name of the client it was."""
    me = str(os.getpid())
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        state, parent = stat[stat.rindex(")") + 2:].split()[:2]
        if state == "Z" and parent == me:
            try:
                os.waitpid(int(name), os.WNOHANG)
            except ChildProcessError:
                pass


class ScratchHome:
    """A home of its own for one scenario, owned by the user that runs the
    client: the test user when the tests run as root, else whoever runs them.
    Every process started through it carries a token in its environment, so
    that each one (tmux's server and a client's helpers included) is found and
    ended when the scenario ends."""

    def __init__(self, user, display=None):
        self.root = tempfile.mkdtemp(prefix="frasalinda-mail-")
        os.chmod(self.root, 0o755)
        self.path = os.path.join(self.root, "home")
        self.token = secrets.token_hex(8)
        self.uid, self.gid, self.user = user.uid, user.gid, user.user
        self.display = display
        # PR_SET_CHILD_SUBREAPER: what the clients leave behind is ours to reap.
        ctypes.CDLL(None, use_errno=True).prctl(36, 1)
        os.mkdir(self.path, 0o700)
        os.chown(self.path, self.uid, self.gid)
        for folder in (".run", "tmp"):
            self.mkdir(folder, 0o700)

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def mkdir(self, relative, mode=0o755):
        """A folder in the home (and its parents), owned by the home's user."""
        path = self.path
        for part in filter(None, relative.split(os.sep)):
            path = os.path.join(path, part)
            if not os.path.isdir(path):
                os.mkdir(path)
                os.chmod(path, mode)
                os.chown(path, self.uid, self.gid)
        return path

    def write(self, relative, data, mode=0o644):
        path = self.file(relative)
        self.mkdir(os.path.dirname(relative))
        with open(path, "wb") as f:
            f.write(data.encode("utf-8") if isinstance(data, str) else data)
        os.chmod(path, mode)
        os.chown(path, self.uid, self.gid)
        return path

    def read(self, relative):
        with open(self.file(relative), "rb") as f:
            return f.read()

    def env(self, **extra):
        env = {"HOME": self.path, "USER": self.user, "LOGNAME": self.user, "SHELL": "/bin/sh",
               "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "TERM": "xterm-256color",
               "TMPDIR": self.file("tmp"), "XDG_RUNTIME_DIR": self.file(".run"),
               "FRASALINDA_MAIL_TOKEN": self.token}
        if self.display:
            env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def _as_user(self):
        uid, gid = self.uid, self.gid

        def become():
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(gid)
                os.setuid(uid)
            # After the change of user, which clears it.
            ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)
            os.setsid()  # no controlling terminal: CI has none
        return become

    def start(self, args, log=None, **extra_env):
        """A process of the home's user, in the home; its output in log."""
        return subprocess.Popen(args, cwd=self.path, env=self.env(**extra_env), stdin=subprocess.DEVNULL,
                                stdout=log or subprocess.DEVNULL, stderr=subprocess.STDOUT if log else subprocess.DEVNULL,
                                preexec_fn=self._as_user())

    def run(self, args, timeout=WAIT, **extra_env):
        """Runs a command as the home's user: (status, output)."""
        _reap_orphans()
        done = subprocess.run(args, cwd=self.path, env=self.env(**extra_env), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, preexec_fn=self._as_user())
        return done.returncode, (done.stdout + done.stderr).decode("utf-8", errors="replace")

    def session_bus(self):
        """A D-Bus session bus of the home's user, where GLib looks for one
        when no address is given: $XDG_RUNTIME_DIR/bus."""
        address = self.file(".run", "bus")
        self.start(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + address])
        wait_until(lambda: os.path.exists(address), "the D-Bus session bus")

    def processes(self):
        """The processes started through this home, and their children."""
        _reap_orphans()
        found = []
        marker = b"FRASALINDA_MAIL_TOKEN=" + self.token.encode()
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        found.append(int(name))
            except OSError:
                pass
        return found

    def process_names(self):
        names = []
        for pid in self.processes():
            try:
                with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as f:
                    names.append(f.read().strip())
            except OSError:
                pass
        return names

    def end_processes(self, grace=5.0):
        """Asks each process to end, then kills whatever is left."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.processes():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + grace
            while self.processes() and time.monotonic() < deadline:
                time.sleep(0.05)
        left = self.processes()
        assert not left, f"processes left running: {left}"

    def snapshot(self, skip=(".run", "tmp")):
        """Every file under the home: path -> (bytes or link target, mode)."""
        files = {}
        for folder, folders, names in os.walk(self.path):
            relative_folder = os.path.relpath(folder, self.path)
            folders[:] = [f for f in folders
                          if os.path.normpath(os.path.join(relative_folder, f)) not in skip]
            for name in names:
                full = os.path.join(folder, name)
                relative = os.path.normpath(os.path.join(relative_folder, name))
                if os.path.islink(full):
                    files[relative] = ("link", os.readlink(full))
                elif os.path.isfile(full):
                    with open(full, "rb") as f:
                        files[relative] = (f.read(), os.stat(full).st_mode & 0o7777)
        return files

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def changes(before, after):
    """What differs between two snapshots, as readable lines."""
    lines = []
    for path in sorted(set(before) | set(after)):
        if path not in after:
            lines.append(f"removed {path}")
        elif path not in before:
            lines.append(f"added {path}")
        elif before[path] != after[path]:
            lines.append(f"changed {path}")
    return lines
