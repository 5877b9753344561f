# SPDX-License-Identifier: GPL-3.0-or-later
"""The users the scenarios run programs as when they run as root: sway and the
mail clients refuse root, or write where they should not. Each is made when
first needed and removed when the last scenario using it ends, whether it
passed, failed or was stopped: every test process holds a shared lock on the
user while it uses it, and the one that can turn it into an exclusive lock
at its end is the last, ends whatever still runs as the user and removes it.
A process killed outright (SIGKILL) leaves the user for the next one out, or
for `users.py --remove` (ctest's e2e_test_users_removed, and scripts/test.sh
on its way out).

    users.py --remove [NAME...]    removes both users (or those named), once no test uses them
"""

import fcntl
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

E2E_USER = "frasalinda-e2e"  # the compositors, the Xfce login and the program on them
MAIL_USER = "frasalinda-mail"  # the mail clients
WAIT = 30.0


def _lock_path(name):
    return os.path.join(tempfile.gettempdir(), f"{name}.user.lock")


def processes_of(uid):
    """Every process running as uid (zombies of ours reaped first)."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0]:
            pass
    except ChildProcessError:
        pass
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/status") as f:
                uids = next(line for line in f if line.startswith("Uid:")).split()[1:]
        except (OSError, StopIteration):
            continue
        if str(uid) in uids:
            found.append(int(entry))
    return found


def end_processes(find):
    """Ends every process find() lists, asked to first, then for good; those
    still there after."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in find():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while find() and time.monotonic() < deadline:
            time.sleep(0.05)
    return find()


def _end_processes(uid):
    return end_processes(lambda: processes_of(uid))


def _remove_locked(name):
    """Removes the user; the caller holds its lock exclusively."""
    try:
        entry = pwd.getpwnam(name)
    except KeyError:
        return None
    left = _end_processes(entry.pw_uid)
    if left:
        return f"processes still run as {name}: {left}"
    done = subprocess.run(["userdel", name], capture_output=True, text=True, timeout=WAIT)
    if done.returncode != 0:
        return f"userdel {name}: {done.stderr.strip()}"
    return None


class TestUser:
    """A context manager: the account scenarios run programs as. As root, a
    system user without a home made for the tests; else the caller itself."""

    def __init__(self, name):
        self.name = name
        self.lock = None

    def __enter__(self):
        if os.geteuid() != 0:
            entry = pwd.getpwuid(os.geteuid())
        else:
            self.lock = open(_lock_path(self.name), "w")
            fcntl.flock(self.lock, fcntl.LOCK_SH)
            # One test at a time makes it: useradd shows the user in the
            # password file before it has written the groups, and a program
            # started as the user then would not find its own account.
            with open(_lock_path(self.name) + ".making", "w") as making:
                fcntl.flock(making, fcntl.LOCK_EX)
                try:
                    entry = pwd.getpwnam(self.name)
                except KeyError:
                    made = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir",
                                           "/nonexistent", "--shell", "/usr/sbin/nologin", self.name],
                                          capture_output=True, text=True, timeout=WAIT)
                    try:
                        entry = pwd.getpwnam(self.name)
                    except KeyError:
                        self.__exit__()
                        raise AssertionError(f"cannot make the user {self.name}: {made.stderr.strip()}") from None
        self.uid, self.gid, self.user = entry.pw_uid, entry.pw_gid, entry.pw_name
        return self

    def __exit__(self, *exc):
        if self.lock is None:
            return False
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            pass  # another test still uses the user: the last one out removes it
        else:
            problem = _remove_locked(self.name)
            if problem:
                print(f"the test user is left: {problem}", file=sys.stderr)
        finally:
            self.lock.close()
            self.lock = None
        return False

    def wrap(self, args):
        """args run as this user: setpriv, with --pdeathsig since the kernel
        forgets PR_SET_PDEATHSIG when the user changes."""
        if os.geteuid() != 0:
            return list(args)
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                "--pdeathsig=KILL", "--", *args]

    def own(self, path, mode=0o700):
        os.chown(path, self.uid, self.gid)
        os.chmod(path, mode)

    def give(self, folder):
        """Hands a data folder and its files to the user."""
        self.own(folder.path)
        for name in os.listdir(folder.path):
            os.lchown(folder.file(name), self.uid, self.gid)

    def reachable(self, path, scratch):
        """path when the user can read (and, for a program, run) it, else a
        copy of it in scratch: a clone in root's home is closed to that user."""
        check_args = ["test", "-r", path] + (["-a", "-x", path] if os.access(path, os.X_OK) else [])
        if subprocess.run(self.wrap(check_args), timeout=WAIT).returncode == 0:
            return path
        copy = os.path.join(scratch, os.path.basename(path))
        if not os.path.exists(copy):
            shutil.copy2(path, copy)
            os.chown(copy, self.uid, self.gid)
        return copy


def remove_all(names=(E2E_USER, MAIL_USER)):
    """Removes the users once no test uses them; the problems, if any."""
    problems = []
    for name in names:
        with open(_lock_path(name), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            problem = _remove_locked(name)
        if problem:
            problems.append(problem)
        else:
            try:
                pwd.getpwnam(name)
                problems.append(f"{name} is still there")
            except KeyError:
                pass
    return problems


if __name__ == "__main__":
    if sys.argv[1:2] != ["--remove"]:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if os.geteuid() != 0:
        print("not root: the tests made no user")
        sys.exit(0)
    problems = remove_all(sys.argv[2:] or (E2E_USER, MAIL_USER))
    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if problems else 0)
