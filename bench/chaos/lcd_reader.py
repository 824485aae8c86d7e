#!/usr/bin/python3
"""Reads the radio's LCD as a screen reader does, over AT-SPI, four times a second, and prints
one line per change: "PID<TAB>TEXT" (TEXT empty while no radio shows on the accessibility bus).
The radio restarts during a chaos run: whenever the LCD goes, it is looked for again."""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find_lcd():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is None or not is_radio(app.get_process_id()):
                continue
            found = find_named(app, "LCD", 0)
            if found is not None:
                return app.get_process_id(), found
        except Exception:  # an application leaving the bus as we ask
            continue
    return None, None


def is_radio(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")).startswith("kestrel-radio")
    except OSError:
        return False


def find_named(node, name, depth):
    if depth > 12:
        return None
    if node.get_name() == name:
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            found = find_named(child, name, depth + 1)
            if found is not None:
                return found
    return None


def main():
    Atspi.set_timeout(2000, -1)
    pid, lcd, last = None, None, None
    while True:
        text = ""
        try:
            if lcd is None:
                pid, lcd = find_lcd()
            if lcd is not None:
                lcd.clear_cache()
                text = lcd.get_description() or ""
        except Exception:
            pid, lcd = None, None
        line = f"{pid or 0}\t{text}"
        if line != last:
            print(line, flush=True)
            last = line
        time.sleep(0.25 if lcd is not None else 1.0)


if __name__ == "__main__":
    sys.exit(main())
