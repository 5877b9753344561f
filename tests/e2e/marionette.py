# SPDX-License-Identifier: GPL-3.0-or-later
"""Thunderbird's remote protocol (Marionette), enough to run a script in its
chrome, where its own settings pages run theirs, and to quit it as its File
menu does. Each packet is "LENGTH:JSON"; a command is [0, id, name, params],
its answer [1, id, error, result]."""

import json
import socket

from program import WAIT, Failure


class Marionette:
    def __init__(self, port, timeout=WAIT):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""
        self.next_id = 0
        hello = self._receive()
        if not isinstance(hello, dict) or hello.get("applicationType") != "gecko":
            raise Failure(f"not a Marionette server: {hello!r}")
        self.command("WebDriver:NewSession", {})
        self.command("Marionette:SetContext", {"value": "chrome"})

    def _receive(self):
        while b":" not in self.buffer:
            self._read()
        size, _, rest = self.buffer.partition(b":")
        while len(rest) < int(size):
            self._read()
            size, _, rest = self.buffer.partition(b":")
        self.buffer = rest[int(size):]
        return json.loads(rest[:int(size)])

    def _read(self):
        data = self.sock.recv(65536)
        if not data:
            raise Failure("Thunderbird closed its Marionette connection")
        self.buffer += data

    def command(self, name, params):
        self.next_id += 1
        packet = json.dumps([0, self.next_id, name, params]).encode("utf-8")
        self.sock.sendall(str(len(packet)).encode("ascii") + b":" + packet)
        while True:
            answer = self._receive()
            if isinstance(answer, list) and len(answer) == 4 and answer[1] == self.next_id:
                break
        if answer[2]:
            raise Failure(f"Marionette {name}: {answer[2]}")
        return answer[3]

    def script(self, source, *args):
        """Runs source (a function body; its arguments in `arguments`) in
        Thunderbird's chrome: what it returns."""
        return self.command("WebDriver:ExecuteScript", {"script": source, "args": list(args)}).get("value")

    def quit(self):
        """Quits as the user's File > Quit does: its settings are written."""
        try:
            self.command("Marionette:Quit", {"flags": ["eAttemptQuit"]})
        except (Failure, OSError):
            pass  # the connection may go before the answer comes
        self.sock.close()
