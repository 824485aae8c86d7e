#!/usr/bin/python3
# A stand-in for a full-screen game on a Wayland desktop: a native GTK window that fills the
# screen, takes the keyboard focus, and reports on standard output, one line each, what
# reaches it: "ready", "press X Y" (button 1, in window pixels), "focus in", "focus out".
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


window = Gtk.Window(title="fullscreen-game")
window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.FOCUS_CHANGE_MASK)
window.connect("destroy", Gtk.main_quit)
window.connect(
    "button-press-event",
    lambda _w, e: say(f"press {int(e.x)} {int(e.y)}") if e.button == 1 else None,
)
window.connect("notify::is-active", lambda w, _p: say("focus in" if w.is_active() else "focus out"))
window.connect("key-press-event", lambda _w, e: say(f"key {e.hardware_keycode}"))
window.connect("map-event", lambda *_: say("ready"))
window.fullscreen()
window.show_all()
sys.exit(Gtk.main())
