# SPDX-License-Identifier: GPL-3.0-or-later
"""Where things are. Paths are str as os gives them: bytes that are not UTF-8
are kept as surrogates (os.fsdecode), so each path is the folder it names."""

import os
import re

from .errors import Refused


def base_dir(variable, home, fallback):
    """A base directory as the XDG rules give it: an unset, empty or relative
    value is ignored."""
    value = os.environ.get(variable, "")
    if value.startswith("/"):
        return value
    return os.path.join(home, fallback)


class Places:
    def __init__(self):
        self.home = os.environ.get("HOME", "")
        if not self.home.startswith("/"):
            raise Refused("HOME is not set (or not an absolute path), so there are no mail settings "
                          "to change")
        self.config = base_dir("XDG_CONFIG_HOME", self.home, ".config")
        self.data = os.path.join(base_dir("XDG_DATA_HOME", self.home, ".local/share"), "frasalinda")
        self.state = os.path.join(base_dir("XDG_STATE_HOME", self.home, ".local/state"), "frasalinda",
                                  "mail-client")
        self.firma = os.path.join(self.data, "firma.txt")
        self.library = os.path.join(self.data, "biblio.vlr")

    def shown(self, path):
        """A path as the user would type it: ~ for the home folder, bytes that
        are not UTF-8 as \\xNN."""
        home = self.home.rstrip("/")
        if home and path.startswith(home + "/"):
            path = "~" + path[len(home):]
        return shown(path)


def shown(path):
    text = os.fsencode(path).decode("utf-8", "backslashreplace")
    if re.search(r"[\x00-\x1f\x7f]", text):
        text = repr(text)[1:-1]
    return text
