# SPDX-License-Identifier: GPL-3.0-or-later
"""The two ways the set-up stops short."""


class Refused(Exception):
    """A clear reason to write nothing: status 1."""


class Usage(Exception):
    """A command line the set-up does not take: status 2."""
