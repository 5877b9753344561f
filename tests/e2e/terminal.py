# SPDX-License-Identifier: GPL-3.0-or-later
"""A terminal for the programs that run in one (tmux, 120 x 40), and the
one driver of mutt's (and neomutt's) compose menu."""

from program import wait_until


class Terminal:
    """A tmux server of its own, running one command; every tmux command goes
    through run(args) -> (status, output), which says as whom and where."""

    def __init__(self, run, socket, command):
        self.run = run
        self.socket = socket
        status, output = run(["tmux", "-S", socket, "-f", "/dev/null", "new-session", "-d",
                              "-x", "120", "-y", "40", command])
        assert status == 0, f"tmux did not start: {output}"

    def screen(self):
        status, output = self.run(["tmux", "-S", self.socket, "capture-pane", "-p"])
        return output if status == 0 else ""

    def keys(self, *keys):
        status, output = self.run(["tmux", "-S", self.socket, "send-keys", *keys])
        assert status == 0, f"tmux send-keys {keys}: {output}"

    def wait_screen(self, ready, what):
        """Waits until ready(screen) holds; a failure shows the screen."""
        try:
            return wait_until(lambda: ready(self.screen()), what)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the terminal shows:\n{self.screen()}") from None

    def close(self):
        self.run(["tmux", "-S", self.socket, "kill-server"])


def send_from_compose_menu(terminal, name="mutt"):
    """mutt (or neomutt) started to compose with the address and subject
    given: each question it still asks answered with what was given, then
    y on the compose menu, which sends."""
    def compose_menu(screen):
        if "y:Send" in screen:
            return True
        lines = [line for line in screen.splitlines() if line.strip()]
        if lines and lines[-1].startswith(("To: ", "Subject: ")):
            terminal.keys("Enter")  # what was given, as it is (neomutt asks anyway)
        return False
    terminal.wait_screen(compose_menu, f"{name}'s compose menu")
    terminal.keys("y")
