# SPDX-License-Identifier: GPL-3.0-or-later
"""Whether a client runs on these settings (nothing is done while one
does), and running other programs within bounds of time and output."""

import os
import pwd

from .errors import Refused


def environment_home(pid):
    """The HOME a process runs with, or None when it cannot be read."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"HOME="):
                    return os.fsdecode(item[5:])
    except OSError:
        return None
    return ""


def same_folder(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def running(names, home):
    """The first process of this user, named one of names, that works on the
    settings under home (a client run with another HOME writes other files)."""
    me = os.getuid()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            if os.stat(f"/proc/{pid}").st_uid != me:
                continue
            with open(f"/proc/{pid}/comm", "rb") as f:
                comm = f.read().decode("utf-8", "replace").strip()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv0 = os.path.basename(f.read().split(b"\0")[0].decode("utf-8", "replace"))
        except OSError:
            continue
        # comm holds 15 bytes at most; the command line has the whole name.
        name = next((n for n in names if argv0 == n or (len(n) <= 15 and comm == n)), None)
        if name is None:
            continue
        theirs = environment_home(pid)
        if not theirs and not alive(pid):
            continue  # it ended meanwhile: nothing of it is left to write
        if theirs == "":
            # Started without HOME, it takes the account's home folder.
            try:
                theirs = pwd.getpwuid(me).pw_dir
            except KeyError:
                theirs = None
        if theirs is None or same_folder(theirs, home):
            return name
    return None


def alive(pid):
    """Whether a process still runs (a zombie does not)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            return f.read().rsplit(b")", 1)[1].split()[0] not in (b"Z", b"X")
    except (OSError, IndexError):
        return False


def refuse_if_running(client, names, places, why):
    name = running(names, places.home)
    if name:
        extra = ""
        if name == "evolution-source-registry":
            extra = " (run `evolution --force-shutdown` after closing Evolution)"
        raise Refused(f"{client} is running ({name}): close it first{extra}, since {why}; "
                      "nothing was changed")


class Bounded:
    """What a bounded run gave: status, stdout, stderr (bytes)."""

    def __init__(self, status, stdout, stderr):
        self.returncode, self.stdout, self.stderr = status, stdout, stderr


def bounded(argv, timeout=10.0, limit=1 << 20, what=None, **popen):
    """Runs argv in a process group of its own, with no terminal input, and
    ends the whole group when it returns, when it takes longer than timeout
    seconds or when it prints more than limit bytes: never a child left
    behind, never an unbounded wait or buffer. Raises Refused for the last
    two, naming what (the command by default)."""
    import selectors
    import signal
    import subprocess
    import time
    what = what or argv[0]
    popen.setdefault("stdin", subprocess.DEVNULL)
    try:
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                                   **popen)
    except OSError as e:
        raise Refused(f"cannot run {what}: {e.strerror or e}")
    out = {process.stdout: [], process.stderr: []}
    size, reason = 0, None
    deadline = time.monotonic() + timeout
    with selectors.DefaultSelector() as selector:
        for stream in out:
            selector.register(stream, selectors.EVENT_READ)
        while selector.get_map():
            left = deadline - time.monotonic()
            if left <= 0:
                reason = f"{what} did not answer within {timeout:g} s"
                break
            for key, _ in selector.select(left):
                chunk = os.read(key.fileobj.fileno(), 1 << 16)
                if not chunk:
                    selector.unregister(key.fileobj)
                    continue
                size += len(chunk)
                if size > limit:
                    reason = f"{what} printed more than {limit // 1024} KiB"
                    break
                out[key.fileobj].append(chunk)
            if reason:
                break
    try:
        status = process.wait(max(0.0, deadline - time.monotonic())) if reason is None else None
    except subprocess.TimeoutExpired:
        reason = f"{what} did not answer within {timeout:g} s"
        status = None
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except OSError:
        pass
    process.wait()
    for stream in out:
        stream.close()
    if reason:
        raise Refused(reason)
    return Bounded(status, b"".join(out[process.stdout]), b"".join(out[process.stderr]))


def in_terminal(argv, env, cwd, timeout, until, limit=1 << 22, answers=()):
    """Runs an interactive program in a terminal of our own (a pseudo-terminal
    whose output is read and dropped), in its own session, until until()
    holds, it ends, timeout seconds pass or it prints more than limit bytes;
    then ends its whole process group. answers: (prompt, keys) pairs: the
    keys are typed each time the prompt shows."""
    import select
    import signal
    import subprocess
    import time
    try:
        master, slave = os.openpty()
    except OSError as e:
        raise Refused(f"cannot open a terminal to run {argv[0]} in: {e.strerror or e}")
    try:
        try:
            process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                                       start_new_session=True, close_fds=True)
        except OSError as e:
            raise Refused(f"cannot run {argv[0]}: {e.strerror or e}")
        os.close(slave)
        slave = None
        deadline, size, tail = time.monotonic() + timeout, 0, b""
        try:
            while time.monotonic() < deadline and size <= limit and not until():
                ready, _, _ = select.select([master], [], [], 0.05)
                if ready:
                    try:
                        chunk = os.read(master, 1 << 16)
                    except OSError:
                        break  # the terminal's other end is gone
                    size += len(chunk)
                    tail = (tail + chunk)[-4096:]
                    for prompt, keys in answers:
                        if prompt in tail:
                            tail = b""
                            os.write(master, keys)
                if process.poll() is not None:
                    break
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except OSError:
                pass
            process.wait()
    finally:
        os.close(master)
        if slave is not None:
            os.close(slave)
