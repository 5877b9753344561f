#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader sees of the running program, over AT-SPI.

    atspi_client.py tree                   the program's accessible tree, as JSON
    atspi_client.py press WINDOW BUTTON    presses a button by its accessible name
    atspi_client.py settext WINDOW BOX T   replaces a text box's text, as a screen reader's user may
    atspi_client.py listen                 says "listening", then, once terminated, prints as JSON
                                           the program's focus and selection events heard meanwhile

screenreader.py runs it in a fresh process for every look, so that nothing a
previous look cached stands in for the program's present state. It finds the
accessibility bus as every assistive tool does, from the session bus in its
environment.
"""

import json
import os
import sys

import pyatspi

PROGRAM = "frasalinda"


def describe(accessible):
    node = {"role": accessible.getRoleName(), "name": accessible.name, "children": [],
            "states": sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates())}
    try:
        node["text"] = accessible.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    try:
        node["value"] = accessible.queryValue().currentValue
    except NotImplementedError:
        pass
    for child in accessible:
        if child is not None:
            node["children"].append(describe(child))
    return node


def program():
    """The program; with FRASALINDA_E2E_PIDS (blank-separated), the one whose
    process is among them, when two run side by side."""
    pids = {int(pid) for pid in os.environ.get("FRASALINDA_E2E_PIDS", "").split()}
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == PROGRAM and (
                not pids or application.get_process_id() in pids):
            return application
    return None


class Problem(Exception):
    """What stands in the way of a look or a press, as the client says it."""


def control(window_name, role, name, kind):
    """The one control of this role and name in the one window of that name."""
    application = program()
    windows = [w for w in (application or []) if w is not None and w.name == window_name]
    if len(windows) != 1:
        raise Problem(f"{len(windows)} windows named {window_name!r}")
    found = pyatspi.findAllDescendants(windows[0], lambda a: a.getRoleName() == role and a.name == name)
    if len(found) != 1:
        raise Problem(f"{len(found)} {kind} named {name!r} in {window_name!r}")
    return found[0]


def press(window_name, button_name):
    action = control(window_name, "push button", button_name, "buttons").queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Problem(f"the button {button_name!r} offers {names}, not Press")
    action.doAction(names.index("Press"))


def settext(window_name, box_name, text):
    box = control(window_name, "text", box_name, "text boxes")
    if not box.queryEditableText().setTextContents(text):
        raise Problem(f"the box {box_name!r} refused the text")


def listen():
    """Events of the program's objects, as a screen reader hears them: a menu's
    items, which no window of the tree holds, are known to it this way."""
    import signal
    from gi.repository import GLib
    heard = []

    def on_event(event):
        try:
            application = event.source.getApplication()
            if application is None or application.name != PROGRAM:
                return
            heard.append({"type": event.type, "role": event.source.getRoleName(),
                          "name": event.source.name, "detail1": event.detail1})
        except Exception:  # an object gone meanwhile says nothing
            pass
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused",
                                           "object:state-changed:selected")
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, lambda: pyatspi.Registry.stop() or False)
    GLib.idle_add(lambda: print("listening", flush=True) or False)
    pyatspi.Registry.start()
    print(json.dumps(heard))


def main():
    if sys.argv[1:2] == ["tree"]:
        application = program()
        print(json.dumps(describe(application) if application else None))
        return 0
    if sys.argv[1:] == ["listen"]:
        listen()
        return 0
    try:
        if sys.argv[1:2] == ["press"] and len(sys.argv) == 4:
            press(sys.argv[2], sys.argv[3])
            return 0
        if sys.argv[1:2] == ["settext"] and len(sys.argv) == 5:
            settext(sys.argv[2], sys.argv[3], sys.argv[4])
            return 0
    except Problem as problem:
        print(problem, file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
