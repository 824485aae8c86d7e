#!/usr/bin/python3
# One picture of mutter's monitor, as a PNG at the path given: a ScreenCast session of
# mutter's on the session bus (it lives as long as this connection), its stream read once
# from PipeWire. Exits non-zero, saying why, when there is no picture.
import subprocess
import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.ScreenCast"
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args, reply):
    return bus.call_sync(SERVICE, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


session = call("/org/gnome/Mutter/ScreenCast", SERVICE, "CreateSession",
               GLib.Variant("(a{sv})", ({},)), "(o)")[0]
stream = call(session, SERVICE + ".Session", "RecordMonitor",
              GLib.Variant("(sa{sv})", ("", {})), "(o)")[0]
nodes = []
bus.signal_subscribe(SERVICE, SERVICE + ".Stream", "PipeWireStreamAdded", stream, None,
                     Gio.DBusSignalFlags.NONE, lambda *signal: nodes.append(signal[5][0]))
call(session, SERVICE + ".Session", "Start", None, "()")
context = GLib.MainContext.default()
deadline = GLib.get_monotonic_time() + 10_000_000
while not nodes and GLib.get_monotonic_time() < deadline:
    context.iteration(True)
if not nodes:
    sys.exit("mutter announced no PipeWire stream")
taken = subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={nodes[0]}",
                        "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!", "filesink",
                        f"location={sys.argv[1]}"], timeout=20)
sys.exit(taken.returncode)
