#!/usr/bin/python3
"""Prints what a screen reader sees of one running program over AT-SPI, as JSON: every
accessible object of the application whose process id is given, depth first, with its role,
name, description, states and, where it has one, its value. Waits up to ten seconds for the application to
appear on the accessibility bus; exits 1 when it does not."""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import pyatspi  # noqa: E402


def describe(node, depth):
    entry = {
        "depth": depth,
        "role": node.getRoleName(),
        "name": node.name or "",
        "states": sorted(s.value_nick for s in node.getState().getStates()),
        "description": node.description or "",
    }
    try:
        value = node.queryValue()
        entry["value"] = {
            "current": value.currentValue,
            "minimum": value.minimumValue,
            "maximum": value.maximumValue,
        }
        # The value as words (a channel's name), where the toolkit serves it.
        try:
            entry["value"]["text"] = Atspi.Value.get_text(node) or ""
        except Exception:
            pass
    except NotImplementedError:
        pass
    return entry


def walk(node, depth, out):
    out.append(describe(node, depth))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application leaving the bus as we ask
            continue
    return None


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + 10
    while True:
        app = find_application(pid)
        # The window's widgets arrive a moment after the application registers.
        if app is not None and app.childCount > 0:
            break
        if time.monotonic() > deadline:
            print("no application with process id %d on the accessibility bus" % pid,
                  file=sys.stderr)
            return 1
        time.sleep(0.2)
    out = []
    walk(app, 0, out)
    json.dump(out, sys.stdout, indent=1)
    return 0


if __name__ == "__main__":
    Atspi.set_timeout(5000, -1)
    sys.exit(main())
