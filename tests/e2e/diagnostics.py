# SPDX-License-Identifier: GPL-3.0-or-later
"""What a window that is slow to come leaves behind: a record of what every
process of the desktop is doing (state, threads, kernel and user stacks),
the program's windows and the desktop's own view, printed into the test's
output; with FRASALINDA_E2E_RECORDS set to a folder, every awaited window's
wait goes into waits.log there and each slow wait's record into a file."""

import os
import shutil
import subprocess
import time

# A window not up after this long is out of the ordinary.
SLOW = 5.0


def _read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError as error:
        return f"({error.strerror})"


def process_record(pid, label):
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


def record(desktop, what, seconds):
    """Prints what every process of the desktop is doing while a window is
    overdue: its own processes', each program's, the program's windows and
    the desktop's own state, as desktop.windows_of() and state() give them."""
    out = [f"=== SLOW WAIT: {seconds:.1f} s for {what} on {desktop.name} "
           f"(load {_read('/proc/loadavg').strip()})"]
    for process in desktop.processes:
        out += process_record(process.pid, getattr(process, "label", "desktop"))
    for program in desktop.programs:
        out += process_record(program.process.pid, "program")
        if program.running():
            out += [f"--- windows of pid {program.process.pid}"] + (
                desktop.windows_of(program.process.pid) or ["(none)"])
        out += ["--- program output so far", program.output().rstrip()]
    out += desktop.state()
    out.append("=== end of record")
    print("\n".join(out), flush=True)
    note_wait(what, seconds, record="\n".join(out))


def note_wait(what, seconds, record=None):
    """With FRASALINDA_E2E_RECORDS set to a folder, every awaited window's
    wait goes into waits.log there, and a slow wait's record into a file of its own."""
    folder = os.environ.get("FRASALINDA_E2E_RECORDS")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    # pytest names the running test here.
    test = os.environ.get("PYTEST_CURRENT_TEST", "").rsplit(" ", 1)[0]
    if record is not None:
        name = f"slow-{time.strftime('%H%M%S')}-{os.getpid()}.txt"
        with open(os.path.join(folder, name), "w") as f:
            f.write(f"{test}\n{record}\n")
        return
    with open(os.path.join(folder, "waits.log"), "a") as f:
        f.write(f"{time.strftime('%H:%M:%S')} {seconds:6.2f} {test}: {what}\n")

