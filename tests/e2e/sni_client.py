#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a notification area host reads of the program's icon over D-Bus
(StatusNotifierItem, and its menu over com.canonical.dbusmenu), and what it
sends when the user clicks.

    sni_client.py item               the registered items and, for the one of
                                     the program, its title, tooltip, icon
                                     sizes and menu, read one by one and
                                     whole, as JSON
    sni_client.py click LABEL        the menu item of that label clicked
    sni_client.py activate [COUNT]   the icon clicked (Activate), COUNT times
                                     in a quick row (a double click from a
                                     host that sends one activation per click)

Run in a fresh process for every look, on the session bus in its environment,
as the host and the program's user.
"""

import json
import sys
import time

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
TIMEOUT_MS = 10000

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, args=None, reply=None):
    return bus.call_sync(name, path, interface, method, args, reply and GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, TIMEOUT_MS, None).unpack()


def prop(name, path, interface, key):
    return call(name, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (interface, key)), "(v)")[0]


def registered():
    return prop(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisteredStatusNotifierItems")


def the_item():
    """The one registered item, as its service and object path."""
    items = registered()
    if len(items) != 1:
        raise SystemExit(f"{len(items)} items registered: {items}")
    service, _, path = items[0].partition("/")
    return service, "/" + (path or "StatusNotifierItem")


def layout(service, menu):
    _, (_, _, children) = call(service, menu, MENU, "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    items = []
    for child in children:
        number, properties, _ = child
        items.append({"id": number, "label": properties.get("label", ""),
                      "enabled": properties.get("enabled", True),
                      "visible": properties.get("visible", True),
                      "type": properties.get("type", "standard")})
    return items


def sizes(pixmaps):
    return sorted([width, height] for width, height, _ in pixmaps)


def describe():
    service, path = the_item()
    tooltip = prop(service, path, ITEM, "ToolTip")
    menu = prop(service, path, ITEM, "Menu")
    pixmaps = prop(service, path, ITEM, "IconPixmap")
    # Most hosts read the item whole, in one call.
    whole = call(service, path, "org.freedesktop.DBus.Properties", "GetAll",
                 GLib.Variant("(s)", (ITEM,)), "(a{sv})")[0]
    return {"registered": registered(), "service": service, "path": path,
            "host": prop(WATCHER, "/StatusNotifierWatcher", WATCHER, "IsStatusNotifierHostRegistered"),
            "title": prop(service, path, ITEM, "Title"), "status": prop(service, path, ITEM, "Status"),
            "tooltip": {"icon": tooltip[0], "title": tooltip[2], "text": tooltip[3]},
            "icon_sizes": sizes(pixmaps),
            "menu": layout(service, menu),
            "whole": {"title": whole.get("Title"), "status": whole.get("Status"), "menu": whole.get("Menu"),
                      "tooltip": whole.get("ToolTip", ["", [], ""])[2],
                      "icon_sizes": sizes(whole.get("IconPixmap", []))}}


def click(label):
    service, path = the_item()
    menu = prop(service, path, ITEM, "Menu")
    found = [item for item in layout(service, menu) if item["label"].replace("_", "") == label]
    if len(found) != 1:
        raise SystemExit(f"{len(found)} menu items labelled {label!r}")
    # What a host sends: the item's "clicked" event, with no data.
    call(service, menu, MENU, "Event",
         GLib.Variant("(isvu)", (found[0]["id"], "clicked", GLib.Variant("i", 0), 0)))


CLICK_GAP = 0.15  # seconds between the clicks of a quick double click


def activate(count=1):
    service, path = the_item()
    for n in range(count):
        if n:
            time.sleep(CLICK_GAP)
        call(service, path, ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))


def main():
    try:
        if sys.argv[1:] == ["item"]:
            print(json.dumps(describe()))
        elif sys.argv[1:2] == ["click"] and len(sys.argv) == 3:
            click(sys.argv[2])
        elif sys.argv[1:2] == ["activate"] and len(sys.argv) <= 3:
            activate(int(sys.argv[2]) if len(sys.argv) == 3 else 1)
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
