# SPDX-License-Identifier: GPL-3.0-or-later
"""The scenarios' harness itself, with no display: its waits, how a pytest
outcome becomes ctest's (a skip is a skip, not a pass), the ctest names and
labels it lists, and the removal of the users it makes. ctest runs this file
as one test, `harness` (label harness), not as scenarios."""

import os
import pwd
import re
import shutil
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import conftest
import diagnostics
import program
import users

pytestmark = pytest.mark.harness
HERE = os.path.dirname(os.path.abspath(__file__))


# --- start_bus -------------------------------------------------------------------


def test_start_bus_gives_the_address_the_daemon_announced():
    bus, address = program.start_bus(lambda args, **popen: program.start(args, **popen))
    try:
        assert address.startswith("unix:"), address
        assert bus.poll() is None, "the daemon runs on"
        answer = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"],
                                capture_output=True, text=True, timeout=10)
        assert answer.returncode == 0, f"the bus at the announced address: {answer.stderr}"
    finally:
        program.stop(bus)


def test_start_bus_says_why_a_daemon_gave_no_address():
    with pytest.raises(program.Failure) as failure:
        program.start_bus(lambda args, **popen: program.start(args + ["--config-file=/nonexistent/bus.conf"],
                                                                **popen))
    assert "did not announce its address (status 1)" in str(failure.value)
    assert "--config-file specified" in str(failure.value), "what the daemon said"


# --- wait_until ------------------------------------------------------------------


def test_wait_until_returns_the_first_true_value():
    looks = iter([None, 0, "", [], "first", "second"])
    assert program.wait_until(lambda: next(looks), "a value", timeout=5) == "first"
    assert next(looks) == "second", "no look after the first true value"


@pytest.mark.parametrize("timeout", [0.1, 0.6])
def test_wait_until_gives_up_at_its_bound_and_says_what_it_waited_for(timeout):
    started = time.monotonic()
    with pytest.raises(program.Failure) as failure:
        program.wait_until(lambda: False, "the window of the test", timeout=timeout)
    waited = time.monotonic() - started
    # A loaded machine may oversleep a poll; a wait that ignored its bound goes on for WAIT.
    assert timeout <= waited < timeout + 2, f"waited {waited:.2f} s for a bound of {timeout} s"
    message = str(failure.value)
    assert message.startswith("timed out after ") and message.endswith(" s waiting for the window of the test"), \
        message
    assert isinstance(failure.value, AssertionError), "a wait that timed out is the scenario's failure"


@pytest.mark.parametrize("comes_after, calls", [(None, 1), (0.0, 0)])
def test_a_slow_wait_is_recorded_once(monkeypatch, comes_after, calls):
    """A wait longer than diagnostics.SLOW calls slow() once, with how long it
    has waited; a wait that ends before never calls it."""
    monkeypatch.setattr(diagnostics, "SLOW", 0.1)
    started = time.monotonic()
    heard = []

    def condition():
        return comes_after is not None and time.monotonic() - started >= comes_after

    try:
        program.wait_until(condition, "something slow", timeout=0.4, slow=heard.append)
    except program.Failure:
        pass
    assert len(heard) == calls, f"slow() called with {heard}"
    assert all(seconds >= 0.1 for seconds in heard), f"slow() called early: {heard}"


# --- What ctest is told -------------------------------------------------------------


def run_scenarios(tmp_path, source, *options):
    """pytest on a scenario file of source, with the scenarios' conftest.py
    as its plugin; the completed process."""
    (tmp_path / "test_case.py").write_text(textwrap.dedent(source))
    env = dict(os.environ, PYTHONPATH=HERE, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-B", "-m", "pytest", "-q", "-p", "no:cacheprovider",
                           "-p", "conftest", "--rootdir", str(tmp_path), *options, str(tmp_path / "test_case.py")],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60)


OUTCOMES = {
    "pass": ("def test_a():\n    pass\n", 0),
    "fail": ("def test_a():\n    assert False\n", 1),
    "skip": ("def test_a():\n    pytest.skip('needs a tool')\n", conftest.SKIPPED),
    "skip_in_a_fixture": ("@pytest.fixture\ndef tool():\n    pytest.skip('needs a tool')\n\n"
                          "def test_a(tool):\n    pass\n", conftest.SKIPPED),
    "skip_and_pass": ("@pytest.mark.parametrize('case', [1, 2])\n"
                      "def test_a(case):\n    if case == 1:\n        pytest.skip('one case')\n", 0),
    "skip_and_fail": ("@pytest.mark.parametrize('case', [1, 2])\n"
                      "def test_a(case):\n    if case == 1:\n        pytest.skip('one case')\n"
                      "    assert False\n", 1),
    "error_in_a_fixture": ("@pytest.fixture\ndef tool():\n    raise OSError('broken')\n\n"
                           "def test_a(tool):\n    pass\n", 1),
}


@pytest.mark.parametrize("case", list(OUTCOMES))
def test_exit_status_as_ctest_reads_it(tmp_path, case):
    """A scenario that only skipped ends with the status ctest counts as a
    skip; one that ran and passed with 0; any failure with 1."""
    body, status = OUTCOMES[case]
    done = run_scenarios(tmp_path, "import pytest\n\n" + body)
    assert done.returncode == status, done.stdout + done.stderr


def test_ctest_takes_the_skip_status_the_harness_gives():
    with open(os.path.join(HERE, "CMakeLists.txt")) as f:
        cmake = f.read()
    declared = re.findall(r"SKIP_RETURN_CODE (\d+)", cmake)
    assert declared and set(declared) == {str(conftest.SKIPPED)}, \
        f"SKIP_RETURN_CODE in tests/e2e/CMakeLists.txt: {declared}, the harness's: {conftest.SKIPPED}"


LISTED = {
    "plain": ("def test_main_window():\n    pass\n",
              ["e2e_main_window|e2e|test_case.py::test_main_window"]),
    "template": ("pytestmark = pytest.mark.ctest('sway_{name}')\n\ndef test_about():\n    pass\n",
                 ["e2e_sway_about|e2e|test_case.py::test_about"]),
    "cases": ("@pytest.mark.parametrize('how', ['salir', 'esc'])\ndef test_ending(how):\n    pass\n",
              ["e2e_ending_salir|e2e|test_case.py::test_ending[salir]",
               "e2e_ending_esc|e2e|test_case.py::test_ending[esc]"]),
    "case_first": ("@pytest.mark.ctest('{id}_{name}')\n@pytest.mark.parametrize('c', ['mutt'])\n"
                   "def test_send(c):\n    pass\n", ["e2e_mutt_send|e2e|test_case.py::test_send[mutt]"]),
    "labels": ("@pytest.mark.wayland\ndef test_w():\n    pass\n\n@pytest.mark.mail\ndef test_m():\n    pass\n",
               ["e2e_w|e2e,wayland|test_case.py::test_w", "e2e_m|e2e,mail|test_case.py::test_m"]),
    "not_listed": ("@pytest.mark.wine\ndef test_wine():\n    pass\n\n"
                   "@pytest.mark.harness\ndef test_harness():\n    pass\n", []),
}


@pytest.mark.parametrize("case", list(LISTED))
def test_ctest_list(tmp_path, case):
    """--ctest-list writes every scenario's ctest name, labels and node id,
    and runs none; the Windows build's and the harness's own tests are not
    scenarios."""
    body, lines = LISTED[case]
    listing = tmp_path / "scenarios.txt"
    # A scenario that would fail if it ran.
    done = run_scenarios(tmp_path, "import pytest\n\n" + body + "\ndef test_runs():\n    assert False\n",
                         f"--ctest-list={listing}")
    assert done.returncode in (0, 5), done.stdout + done.stderr
    runs = "e2e_sway_runs" if case == "template" else "e2e_runs"
    assert listing.read_text().splitlines() == lines + [f"{runs}|e2e|test_case.py::test_runs"]


# --- The users the scenarios make ------------------------------------------------------


@pytest.fixture
def scratch_user():
    """A user name of this test's own, removed at its end however it ends."""
    if os.geteuid() != 0:
        pytest.skip("the scenarios make users only as root")
    name = f"frasalinda-harness-{os.getpid()}"
    yield name
    users.remove_all([name])
    os.remove(users._lock_path(name))


def exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def left_behind(name):
    """The user made and a process of it running, as a scenario killed outright leaves them."""
    user = users.TestUser(name).__enter__()
    user.lock.close()  # a killed process's lock goes with it
    sleeper = program.start(user.wrap(["sleep", "600"]))
    # Reaped the moment it ends: a zombie still counts as the user's process.
    threading.Thread(target=sleeper.wait, daemon=True).start()
    return user, sleeper


def remove_command(*names):
    return [sys.executable, "-B", os.path.join(HERE, "users.py"), "--remove", *names]


def test_remove_ends_what_runs_as_the_user_and_removes_it(scratch_user):
    _, sleeper = left_behind(scratch_user)
    done = subprocess.run(remove_command(scratch_user), capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert sleeper.wait(10) is not None, "the user's process ended"
    assert not exists(scratch_user), "the user removed"


def test_remove_waits_for_the_scenarios_using_the_user(scratch_user):
    with users.TestUser(scratch_user):
        remover = subprocess.Popen(remove_command(scratch_user), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        time.sleep(1)
        assert remover.poll() is None, "users.py --remove went on while a scenario used the user"
        assert exists(scratch_user), "the user removed under a scenario"
    _, err = remover.communicate(timeout=60)
    assert remover.returncode == 0, err
    assert not exists(scratch_user), "the user removed"


# A scenario as far as its user goes: the account taken, a program started as
# the user that looks its own account up (dbus-daemon, as every session bus).
USING_THE_USER = """
import subprocess, sys
sys.path.insert(0, {here!r})
import users
with users.TestUser({name!r}) as user:
    started = subprocess.run(user.wrap(["dbus-daemon", "--session", "--fork", "--print-pid"]),
                             capture_output=True, text=True, timeout=30)
    sys.exit(started.stderr if started.returncode else 0)
"""


def test_scenarios_starting_together_have_the_whole_account(scratch_user):
    """Two scenarios that find no user and start at once: whichever makes it,
    neither runs a program as the user before the account is whole."""
    if not shutil.which("dbus-daemon"):
        pytest.skip("needs dbus-daemon (Debian: dbus)")
    script = USING_THE_USER.format(here=HERE, name=scratch_user)
    for _ in range(8):
        users.remove_all([scratch_user])
        pair = [subprocess.Popen([sys.executable, "-B", "-c", script], stderr=subprocess.PIPE, text=True)
                for _ in range(2)]
        for scenario in pair:
            _, err = scenario.communicate(timeout=60)
            assert scenario.returncode == 0, f"a program run as the user just made: {err}"


def test_the_last_scenario_out_removes_the_user(scratch_user):
    first, second = users.TestUser(scratch_user), users.TestUser(scratch_user)
    with first:
        with second:
            assert exists(scratch_user)
        assert exists(scratch_user), "removed while another scenario used it"
    assert not exists(scratch_user), "left after the last scenario"
