# SPDX-License-Identifier: GPL-3.0-or-later
"""The fixtures every end-to-end scenario draws on, each written once:

    x_display(window_manager=False)   an X server of its own (xdisplay.XDisplay)
    x_session(folder=None, ...)       the program on one, its main window up, the mouse on it
                                      (session.Session with xdisplay.Xdotool)
    tray(with_tray=True, ...)         the program beside trayer, its icon for input (XembedTray)
    sni(...)                          the program beside waybar's tray on sway (StatusNotifier)
    sway(on_activation="urgent")      sway, headless, as the test user (wayland.Sway)
    mutter()                          mutter, headless, as the test user (wayland.Mutter)
    screen_reader(desktop)            a screen reader's buses on a desktop (screenreader.py)
    e2e_user, mail_user               the users programs run as (users.py; as root, made for the tests)
    smtp_catcher                      a loopback SMTP server that keeps what it is sent (mail.py)
    terminal(run, socket, command)    a terminal (tmux) running a command (terminal.py)

Those with arguments are factories: a scenario calls them for as many as it
needs. What they start is ended, in reverse order, when the scenario ends
however it ends (SIGTERM included); so are the catcher, the programs started
and the data folders made; the users go when the last scenario using them
ends. A scenario that cannot run here
(a tool missing) calls pytest.skip, which ctest reports as skipped (status 77).

ctest runs one pytest per scenario and case; `--ctest-list FILE` writes each
one's ctest name, labels and node id for tests/e2e/CMakeLists.txt.
"""

import contextlib
import signal
import sys

import pytest

sys.dont_write_bytecode = True  # nothing written into the source tree
pytest.register_assert_rewrite("program", "xdisplay", "samples", "diagnostics", "screenreader", "wayland",
                               "users", "mail", "terminal", "session", "notification_area")

import program  # noqa: E402  (after the assert rewriting is registered)
from mail import SmtpCatcher  # noqa: E402
from notification_area import StatusNotifier, XembedTray  # noqa: E402
from screenreader import ScreenReaderBus  # noqa: E402
from session import Session  # noqa: E402
from terminal import Terminal  # noqa: E402
from users import E2E_USER, MAIL_USER, TestUser  # noqa: E402
from wayland import Mutter, Sway  # noqa: E402
from xdisplay import XDisplay, Xdotool  # noqa: E402

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests


# --- ctest's view -------------------------------------------------------------


def pytest_addoption(parser):
    parser.addoption("--ctest-list", metavar="FILE",
                     help="write each test's ctest name, labels and node id to FILE and run none")


def pytest_configure(config):
    config.addinivalue_line("markers", "ctest(template): the ctest name, from {name} (the test "
                                       "function's without test_) and {id} (its case)")
    config.addinivalue_line("markers", "wayland: runs on a Wayland compositor (ctest label wayland)")
    config.addinivalue_line("markers", "mail: drives a mail client (ctest label mail)")
    config.addinivalue_line("markers", "wine: the Windows build's only, under Wine (listed by the "
                                       "Windows build's tests/e2e/CMakeLists.txt, not here)")
    config.addinivalue_line("markers", "harness: a test of the harness itself, not a scenario (ctest's "
                                       "harness test runs them)")
    # ctest ends a test that runs too long with SIGTERM: the fixtures' ends still run.
    signal.signal(signal.SIGTERM, signal.default_int_handler)


def ctest_name(item):
    marker = item.get_closest_marker("ctest")
    template = marker.args[0] if marker else "{name}"
    case = item.callspec.id if hasattr(item, "callspec") else ""
    name = template.format(name=item.originalname.removeprefix("test_"), id=case)
    if case and "{id}" not in template:
        name += "_" + case
    return "e2e_" + name


def pytest_collection_finish(session):
    target = session.config.getoption("--ctest-list")
    if not target:
        return
    with open(target, "w", encoding="utf-8") as f:
        for item in session.items:
            if item.get_closest_marker("wine") or item.get_closest_marker("harness"):
                continue
            labels = ["e2e"] + [label for label in ("wayland", "mail") if item.get_closest_marker(label)]
            f.write(f"{ctest_name(item)}|{','.join(labels)}|{item.nodeid}\n")
    session.items.clear()


_outcomes = {}


def pytest_runtest_logreport(report):
    if report.when == "call" or report.outcome != "passed":
        _outcomes[report.outcome] = _outcomes.get(report.outcome, 0) + 1


def pytest_sessionfinish(session, exitstatus):
    # A scenario that skipped is reported to ctest as skipped, not passed.
    if exitstatus == 0 and _outcomes.get("skipped") and not _outcomes.get("passed"):
        session.exitstatus = SKIPPED


def pytest_assertrepr_compare(op, left, right):
    # Files of a mebibyte: the first difference and the lengths, not a diff of them.
    if op == "==" and isinstance(left, (bytes, str)) and type(left) is type(right) \
            and max(len(left), len(right)) > 4096:
        at = next((i for i, (a, b) in enumerate(zip(left, right)) if a != b), min(len(left), len(right)))
        return [f"{len(left)} == {len(right)} long, first difference at {at}:",
                f"  actual   ...{left[max(0, at - 40):at + 80]!r}",
                f"  expected ...{right[max(0, at - 40):at + 80]!r}"]
    return None


# --- Every scenario's end -------------------------------------------------------


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call":
        item.failed_call = report.failed


@pytest.fixture(autouse=True)
def _scenario_end(request):
    """Whatever the scenario started ends and whatever it made goes, and a
    failure shows what each program said."""
    yield
    for started in program._programs:
        started.stop()
    if getattr(request.node, "failed_call", False):
        for started in program._programs:
            if started.output().strip():
                print("program output:\n" + started.output())
    for folder in program._folders:
        folder.remove()
    program._programs.clear()
    program._folders.clear()


@pytest.fixture
def stack(request):
    """What a scenario's fixtures start, ended in reverse order at its end,
    told of a failure (a compositor shows its log then)."""
    ended = contextlib.ExitStack()
    yield ended
    if getattr(request.node, "failed_call", False):
        ended.__exit__(program.Failure, program.Failure("the scenario failed"), None)
    else:
        ended.close()


# --- Desktops ------------------------------------------------------------------


@pytest.fixture
def x_display(stack):
    """x_display(window_manager=False, screen="1024x768"): a running XDisplay."""
    return lambda **options: stack.enter_context(XDisplay(**options))


@pytest.fixture
def x_session(x_display):
    """x_session(folder=None, window_manager=False, faketime=None, env=None):
    the program on a display of its own, on the sample data folder unless
    another is given, its main window up."""
    def open_session(folder=None, window_manager=False, faketime=None, env=None):
        return Session(x_display(window_manager=window_manager), Xdotool(), folder=folder,
                       faketime=faketime, env=env)
    return open_session


@pytest.fixture
def tray(x_display, screen_reader):
    """tray(with_tray=True, reader=True, args=(), faketime=None, folder=None):
    the program on an X display with openbox, beside trayer, driven through its
    icon (XembedTray), a screen reader listening unless reader=False; without
    a tray, driven with the mouse (Xdotool)."""
    def open_tray(with_tray=True, reader=True, **options):
        desktop = x_display(window_manager=True)
        bus = screen_reader(desktop) if reader else None
        return Session(desktop, XembedTray() if with_tray else Xdotool(), bus, **options)
    return open_tray


@pytest.fixture
def sni(sway, screen_reader):
    """The program natively on sway beside waybar's tray, a screen reader's
    buses shared with the tray, driven through its item (StatusNotifier)."""
    desktop = sway()
    return Session(desktop, StatusNotifier(), screen_reader(desktop))


@pytest.fixture
def screen_reader(stack):
    """screen_reader(desktop): the session and accessibility buses of that
    desktop's user, up before the program starts (ScreenReaderBus)."""
    return lambda desktop: stack.enter_context(ScreenReaderBus(desktop))


@pytest.fixture(scope="session")
def e2e_user():
    """The user the compositors and the program on them run as when the
    scenarios run as root, removed at the end of the last scenario using it."""
    with TestUser(E2E_USER) as user:
        yield user


@pytest.fixture
def sway(stack, e2e_user):
    """sway(on_activation="urgent"): a running wayland.Sway."""
    return lambda on_activation="urgent": stack.enter_context(Sway(e2e_user, on_activation))


@pytest.fixture
def mutter(stack, e2e_user):
    """mutter(): a running wayland.Mutter."""
    return lambda: stack.enter_context(Mutter(e2e_user))


@pytest.fixture(scope="session")
def mail_user():
    """The user the mail clients run as when the scenarios run as root."""
    with TestUser(MAIL_USER) as user:
        yield user


# --- Mail ------------------------------------------------------------------------


@pytest.fixture
def smtp_catcher(stack):
    """A running mail.SmtpCatcher: its port, and the messages it was sent."""
    return stack.enter_context(SmtpCatcher())


@pytest.fixture
def terminal(stack):
    """terminal(run, socket, command): a terminal.Terminal, closed at the end."""
    def open_terminal(run, socket, command):
        opened = Terminal(run, socket, command)
        stack.callback(opened.close)
        return opened
    return open_terminal
