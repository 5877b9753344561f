# SPDX-License-Identifier: GPL-3.0-or-later
"""Scratch homes holding the clients' own settings files (fixtures/), and the
set-up run on them: through its entry script, as the launcher runs it, or in
this process (the property tests, for speed)."""

import contextlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(HERE, "fixtures")
ENTRY = os.path.join(ROOT, "packaging", "frasalinda-mail-client")
CLIENTS = ("thunderbird", "claws-mail", "evolution", "kmail", "mutt", "neomutt")
sys.path.insert(0, ROOT)
sys.dont_write_bytecode = True

FIRMA = "Ana Test\r\n-- \r\nMás vale pájaro en mano que ciento volando.\r\nFrasalinda\r\n".encode("utf-8")
LIBRARY = "Corta.\r\nMás vale pájaro en mano que ciento volando.\r\n-.-\r\n".encode("utf-8")

# The file each client's set-up changes in its fixture, and the other files
# the property tests let it change.
SETTINGS = {
    "thunderbird": ".thunderbird/a1f9ys4w.default-default/prefs.js",
    "claws-mail": ".claws-mail/accountrc",
    "evolution": ".config/evolution/sources/cab9db11f2573b7c6465eb134a6f695e86ea7142.source",
    "kmail": ".config/emailidentities",
    "mutt": ".muttrc",
    "neomutt": ".config/neomutt/neomuttrc",
}


class Home:
    """A scratch home with one client's fixture and a data folder. Paths are
    bytes, so that a home or data folder may be any bytes."""

    def __init__(self, client=None, data_name=None, home_name=b"home"):
        self.root = os.fsencode(tempfile.mkdtemp(prefix="frasalinda-mailsetup-"))
        self.home = os.path.join(self.root, home_name)
        os.makedirs(self.home)
        if client:
            shutil.copytree(os.path.join(os.fsencode(FIXTURES), os.fsencode(client)), self.home,
                            dirs_exist_ok=True)
        # A data folder of its own name, beside the home, through XDG_DATA_HOME.
        self.data_home = (os.path.join(self.root, b"data " + data_name) if data_name is not None
                          else os.path.join(self.home, b".local", b"share"))
        self.data = os.path.join(self.data_home, b"frasalinda")
        os.makedirs(self.data, exist_ok=True)
        self.firma = os.path.join(self.data, b"firma.txt")
        self.write_data(FIRMA, LIBRARY)

    def write_data(self, firma, library):
        with open(self.firma, "wb") as f:
            f.write(firma)
        with open(os.path.join(self.data, b"biblio.vlr"), "wb") as f:
            f.write(library)

    def path(self, relative):
        return os.path.join(self.home, os.fsencode(relative))

    def read(self, relative):
        with open(self.path(relative), "rb") as f:
            return f.read()

    def write(self, relative, data):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def env(self):
        env = {k: v for k, v in os.environb.items()
               if not k.startswith(b"XDG_") and k not in (b"DBUS_SESSION_BUS_ADDRESS", b"DISPLAY")}
        env.update({b"HOME": self.home, b"GSETTINGS_BACKEND": b"keyfile", b"LC_ALL": b"C.UTF-8"})
        if self.data_home != os.path.join(self.home, b".local", b"share"):
            env[b"XDG_DATA_HOME"] = self.data_home
        return env

    def run(self, *args, user=None, timeout=60):
        command = [ENTRY, *args]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        done = subprocess.run(command, env=self.env(), capture_output=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

    @contextlib.contextmanager
    def environment(self):
        """This home's environment for the set-up run in this process."""
        saved = dict(os.environb)
        os.environb.clear()
        os.environb.update(self.env())
        try:
            yield
        finally:
            os.environb.clear()
            os.environb.update(saved)

    def run_here(self, *args):
        from mailsetup import cli
        with self.environment():
            return cli.run([os.fsdecode(a) if isinstance(a, bytes) else a for a in args])

    def remove(self):
        subprocess.run(["chmod", "-R", "u+rwX", self.root], check=False)
        shutil.rmtree(self.root, ignore_errors=True)


def snapshot(root):
    """Every file, link and folder under root: path -> content; GLib's key
    file backend's own folder left out (made when first read)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            key = os.path.relpath(path, root)
            if b".config/glib-2.0" in key:
                continue
            info = os.lstat(path)
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[key] = ("folder",)
            elif not stat.S_ISREG(info.st_mode):
                found[key] = ("special", stat.S_IFMT(info.st_mode))
            else:
                with open(path, "rb") as f:
                    found[key] = ("file", f.read(), info.st_mode & 0o7777, info.st_uid, info.st_gid)
    return found


def mutt_hook_refused(home, hook, sourced_name, sourced):
    """mutt's set-up run on a home whose .muttrc ends with a hook line and,
    where sourced is given, the file that line sources: the run must fail and
    leave the home as it was. What the run said on stderr."""
    home.write(".muttrc", home.read(".muttrc") + hook.encode())
    if sourced:
        home.write(sourced_name, sourced.encode())
    before = snapshot(home.home)
    status, out, err = home.run("mutt")
    assert status == 1, out
    assert snapshot(home.home) == before
    return err


def without_state(snap):
    return {k: v for k, v in snap.items() if not k.startswith(b".local/state")}


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: waits for a bound of time or drives a real client "
                            "(left to the full run: ctest -L mailsetup-slow)")


@pytest.fixture
def make_home():
    homes = []

    def make(*args, **kwargs):
        home = Home(*args, **kwargs)
        homes.append(home)
        return home

    yield make
    for home in homes:
        home.remove()


def installed(client):
    return shutil.which(client) is not None
