# SPDX-License-Identifier: GPL-3.0-or-later
"""Real failures while the real program runs: the data folder gone, files that
may not be written, a full file system, files deleted under it. Each must end
with the error box and status 1, and leave every file untouched or whole,
with no temporary file behind."""

import os
import shutil
import subprocess
import sys
import tempfile

import pytest

from program import CONF_TITLE, ERROR_TITLE, DataFolder, firma, quote_of, start, wait_until
from samples import CONF_ESTILO, LIBRARY, QUOTES, STYLE_BLOCK


def expect_error_and_exit(s):
    """The error box comes up over the main window; Enter on it ends the program with 1."""
    wait_until(lambda: s.desktop.windows(ERROR_TITLE), "the error box")
    assert s.program.running(), "the program waits for the box to be closed"
    # Under the fast clock another tick may have stacked a second box: answer the newest.
    s.desktop.key(max(s.desktop.windows(ERROR_TITLE)), "Return")
    assert s.program.wait_exit() == 1, "exit status after the error box"


def edit_and_accept(s):
    """Configuración, one character typed at the end of the signature, Aceptar."""
    if s.desktop.windows(CONF_TITLE):
        conf = s.desktop.wait_window(CONF_TITLE)
    else:
        conf = s.open("Configuración", CONF_TITLE)
    s.desktop.click(conf, *CONF_ESTILO)
    s.desktop.key(conf, "ctrl+End")
    s.desktop.type(conf, "x")
    s.press("Aceptar", CONF_TITLE)


@pytest.mark.parametrize("case", ["moved_then_siguiente", "deleted_then_siguiente", "moved_then_aceptar"])
def test_folder_gone(case, x_session):
    """The data folder moved away or deleted while the program runs, then
    Siguiente (which reads the library) or Aceptar (which writes sign.vlr)."""
    s = x_session()
    if case == "moved_then_aceptar":
        conf = s.open("Configuración", CONF_TITLE)
        s.desktop.click(conf, *CONF_ESTILO)
    before = s.folder.snapshot()
    original = s.folder.path
    elsewhere = original + "-moved"
    if case == "deleted_then_siguiente":
        shutil.rmtree(original)
    else:
        os.rename(original, elsewhere)
    try:
        if case == "moved_then_aceptar":
            edit_and_accept(s)
        else:
            s.press("Siguiente")
        expect_error_and_exit(s)
        assert not os.path.lexists(original), "the data folder must not come back"
        if case != "deleted_then_siguiente":
            assert s.folder.snapshot(elsewhere) == before, "the moved data folder"
    finally:
        shutil.rmtree(elsewhere, ignore_errors=True)


@pytest.mark.parametrize("case", ["firma_then_siguiente", "style_then_aceptar"])
def test_unwritable(case, x_session):
    """firma.txt or sign.vlr without write permission (for root too: the
    program takes a file without write bits as read-only)."""
    s = x_session()
    name = "firma.txt" if case == "firma_then_siguiente" else "sign.vlr"
    os.chmod(s.folder.file(name), 0o444)
    before = s.folder.snapshot()
    if case == "firma_then_siguiente":
        s.press("Siguiente")
    else:
        edit_and_accept(s)  # the style fails first: firma.txt is not rewritten either
    expect_error_and_exit(s)
    assert s.folder.snapshot() == before, "the data folder, permissions included"


def in_private_mounts(request):
    """Runs the scenario again in a mount namespace of its own, so that what it
    mounts vanishes with it even if it is killed before it unmounts: true in
    that run, false in the outer one once the inner has passed."""
    if os.environ.get("FRASALINDA_E2E_MOUNTS") == "private":
        return True
    if os.geteuid() != 0:
        pytest.skip("mounting a scratch file system needs root")
    env = dict(os.environ, FRASALINDA_E2E_MOUNTS="private")
    inner = start(["unshare", "--mount", "--propagation", "private", sys.executable, "-B", "-m", "pytest",
                   "-q", "-p", "no:cacheprovider", request.node.nodeid],
                  cwd=request.config.rootpath, env=env)
    status = inner.wait()
    if status == 77:
        pytest.skip("skipped in the private mount namespace (its output above)")
    assert status == 0, "the scenario in its private mount namespace (its output above)"
    return False


@pytest.mark.parametrize("case", ["firma_then_siguiente", "style_then_aceptar"])
def test_disk_full(case, x_session, stack, request):
    """A data folder on a 64 KiB file system with 8 KiB left: a 20 KiB
    firma.txt (Siguiente) or sign.vlr (Aceptar) fails half way with 61."""
    if not in_private_mounts(request):
        return
    mount_point = tempfile.mkdtemp(prefix="frasalinda-e2e-tmpfs-")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount_point],
                             capture_output=True)
    if mounted.returncode != 0:
        os.rmdir(mount_point)
        pytest.skip("cannot mount a tmpfs here: " + mounted.stderr.decode().strip())
    # Unmounted once the program and its display have ended.
    stack.callback(os.rmdir, mount_point)
    stack.callback(subprocess.run, ["umount", mount_point])
    folder = DataFolder(mount_point)
    style = b"".join(b"Linea %03d de una firma larga, larga, larga......\r\n" % n for n in range(400))
    folder.write("sign.vlr", style)
    folder.write("biblio.vlr", LIBRARY)
    s = x_session(folder)
    assert s.folder.read("firma.txt") == firma(style, quote_of(s.folder.read("firma.txt"))), \
        "firma.txt at start-up"
    filler = s.folder.file("filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while f.write(b"\0" * 4096):
                pass
        except OSError:  # full
            pass
    os.truncate(filler, os.path.getsize(filler) - 8192)
    free = os.statvfs(s.folder.path)
    assert 0 < free.f_bavail * free.f_bsize < len(style), "room for part of the file only"
    before = s.folder.snapshot()
    if case == "firma_then_siguiente":
        s.press("Siguiente")
    else:
        edit_and_accept(s)
    expect_error_and_exit(s)
    assert s.folder.snapshot() == before, "the data folder"
    after = os.statvfs(s.folder.path)
    assert after.f_bavail == free.f_bavail, "free blocks (the partial file is gone)"


def test_style_deleted(x_session):
    """sign.vlr deleted, then Configuración: error 53, the box, status 1."""
    s = x_session()
    os.remove(s.folder.file("sign.vlr"))
    before = s.folder.snapshot()
    s.press("Configuración")
    expect_error_and_exit(s)
    assert s.folder.snapshot() == before, "the data folder"


def test_library_deleted(x_session):
    """The library deleted while the one-minute timer runs (sixty times too
    fast): the next automatic pick fails with 53; firma.txt stays whole."""
    s = x_session(faketime="+0 x60")
    s.folder.mark()
    s.folder.wait_rewritten()  # a tick came
    os.remove(s.folder.file("biblio.vlr"))
    expect_error_and_exit(s)
    written = s.folder.read("firma.txt")
    assert quote_of(written) in QUOTES, "the last quote written is a library quote"
    assert written == firma(STYLE_BLOCK, quote_of(written)), "firma.txt"
    assert s.folder.leftovers() == [], "temporary files left"


def lowest_free_descriptor(pid):
    used = {int(name) for name in os.listdir(f"/proc/{pid}/fd")}
    number = 0
    while number in used:
        number += 1
    return number


def test_no_free_descriptor(x_session):
    """Every descriptor the program may open in use (prlimit), then Siguiente:
    error 67, its box painted with its text under openbox (X11 shared-memory
    painting takes a descriptor) and answered by Return, status 1."""
    s = x_session(window_manager=True)
    pid = s.program.process.pid
    assert os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "frasalinda", "the program's own process"
    before = s.folder.snapshot()
    limit = lowest_free_descriptor(pid)
    subprocess.run(["prlimit", f"--pid={pid}", f"--nofile={limit}:{limit}"], check=True)
    s.press("Siguiente")
    box = s.desktop.wait_window(ERROR_TITLE)

    def painted():
        x, y, width, height = s.desktop.client_geometry(box)
        colours = s.desktop.tool("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                                 "+repage", "-format", "%k", "info:")
        return int(colours) > 8
    wait_until(painted, "the error box painted (text, icon and button, not one flat colour)")
    s.desktop.key(box, "Return")
    assert s.program.wait_exit() == 1, "exit status after the error box"
    assert s.folder.snapshot() == before, "the data folder"
    assert s.folder.leftovers() == [], "temporary files left"
