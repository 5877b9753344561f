# SPDX-License-Identifier: GPL-3.0-or-later
"""GSettings keys, read and written with the gsettings tool. A value is the
text gsettings prints (GVariant); None is the schema's default."""

import shutil

from .errors import Refused
from .running import bounded


def _run(arguments):
    # dconf waits for the session bus: a bus that does not answer is a refusal.
    return bounded(["gsettings"] + arguments, timeout=15, limit=1 << 16,
                   what="gsettings (the desktop session's settings service)")


def get(schema, key):
    """The key's value, or None when gsettings or the schema is missing."""
    if not shutil.which("gsettings"):
        return None
    done = _run(["get", schema, key])
    return done.stdout.decode("utf-8", "replace").strip() if done.returncode == 0 else None


def set_by_user(schema, key):
    """Whether the user has a value of their own; when GLib's Python binding
    is missing, a value is taken as the user's."""
    try:
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio
        return Gio.Settings.new(schema).get_user_value(key) is not None
    except (ImportError, ValueError, TypeError):
        return True


def user_value(schema, key):
    """The user's own value, or None where the default holds."""
    value = get(schema, key)
    return value if value is not None and set_by_user(schema, key) else None


def put(schema, key, value):
    """Sets the key (None: back to the default) and reads it back."""
    done = _run(["reset", schema, key] if value is None else ["set", schema, key, value])
    if done.returncode != 0:
        raise Refused(f"gsettings {'reset' if value is None else 'set'} {schema} {key}: "
                      f"{done.stderr.decode('utf-8', 'replace').strip()}")
    # Without a session bus, dconf drops a write and gsettings still succeeds.
    if value is not None and get(schema, key) != value:
        raise Refused(f"the setting {schema} {key} could not be written "
                      "(is the desktop session's D-Bus running?)")
