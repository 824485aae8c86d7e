#!/usr/bin/env python3
"""A stand-in for the desktop's GlobalShortcuts portal on a private session bus.

It speaks org.freedesktop.portal.GlobalShortcuts as xdg-desktop-portal 1.16 does (Request
objects answering through their Response signal) and lets the test drive it through
net.kestrelradio.test.PortalControl: send Activated/Deactivated, change a trigger, read what
the client asked for.

--bind-at-create: bind the shortcuts given in CreateSession's options, as KDE Plasma 5.27
does, and never need BindShortcuts. Otherwise they are bound by BindShortcuts only.

Behaviours measured on GNOME 48 and KWin 6, each its own option:
--response-2: BindShortcuts sends ShortcutsChanged with the shortcuts, then answers response
    2 with them all the same (GNOME 48, even on success).
--repeat-hz=N: a key held through Press repeats Activated N times a second (GNOME 48 15-19,
    KWin 6 11-12), from --repeat-delay-ms=M after the press (default 500), until Release.
--lose-release-on-modifier-first: ReleaseModifierFirst sends no Deactivated at all (GNOME 48);
    without it, Deactivated comes at the modifier's release (KWin 6).
--gnome: all three (15 a second), and the triggers described as GNOME does ("Press
    <Control><Alt>t", "Press Tools").
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
CONTROL = "net.kestrelradio.test.PortalControl"


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


def option(name, default=None):
    for arg in sys.argv[1:]:
        if arg == name:
            return True
        if arg.startswith(name + "="):
            return arg.split("=", 1)[1]
    return default


def gnome_description(trigger):
    """"CTRL+ALT+t" as GNOME 48 describes it: "Press <Control><Alt>t"."""
    if not trigger:
        return ""
    names = {"CTRL": "<Control>", "ALT": "<Alt>", "SHIFT": "<Shift>", "LOGO": "<Super>"}
    parts = trigger.split("+")
    key = parts[-1]
    if key.startswith("XF86"):
        key = key[4:]
    return "Press " + "".join(names.get(p.upper(), "<%s>" % p) for p in parts[:-1]) + key


class Portal(dbus.service.Object):
    def __init__(self, bus, bind_at_create):
        super().__init__(bus, PATH)
        self.bus = bus
        self.bind_at_create = bind_at_create
        gnome = option("--gnome", False)
        self.response_on_bind = 2 if gnome or option("--response-2", False) else 0
        self.repeat_hz = float(option("--repeat-hz", 15 if gnome else 0))
        self.repeat_delay_ms = int(option("--repeat-delay-ms", 500))
        self.lose_release = bool(gnome or option("--lose-release-on-modifier-first", False))
        self.describe = gnome_description if gnome else (lambda trigger: trigger)
        self.repeating = {}  # shortcut id -> GLib source of its repeats while held
        self.activated = 0  # Activated signals sent
        self.session = None
        self.asked = []  # the shortcuts the client asked for, as it sent them
        self.triggers = {}
        self.bind_calls = 0

    def described(self):
        return dbus.Array(
            [dbus.Struct((sid, {"description": dbus.String(props.get("description", "")),
                                "trigger_description":
                                    dbus.String(self.describe(self.triggers.get(sid, "")))}),
                         signature="sa{sv}")
             for sid, props in self.asked],
            signature="(sa{sv})")

    def take(self, shortcuts):
        self.asked = [(str(sid), dict(props)) for sid, props in shortcuts]
        for sid, props in self.asked:
            self.triggers[sid] = str(props.get("preferred_trigger", ""))

    def answer(self, sender, token, results, response=0):
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        request = Request(self.bus, path)

        def respond():
            if "shortcuts" in results and response != 0:
                # GNOME 48: the list changed first, then the odd answer.
                self.ShortcutsChanged(dbus.ObjectPath(self.session), results["shortcuts"])
            request.Response(dbus.UInt32(response), results)
            request.remove_from_connection()
            return False

        GLib.timeout_add(10, respond)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.session = "%s/session/%s/%s" % (PATH, sender_part(sender),
                                              options["session_handle_token"])
        results = {"session_handle": dbus.String(self.session)}
        if self.bind_at_create and "shortcuts" in options:
            self.take(options["shortcuts"])
            results["shortcuts"] = self.described()
        return self.answer(sender, options["handle_token"], results)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        self.bind_calls += 1
        self.take(shortcuts)
        return self.answer(sender, options["handle_token"], {"shortcuts": self.described()},
                           self.response_on_bind)

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    @dbus.service.method(CONTROL, in_signature="s")
    def Activate(self, shortcut_id):
        self.activated += 1
        self.Activated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(0), {})

    @dbus.service.method(CONTROL, in_signature="s")
    def Deactivate(self, shortcut_id):
        self.Deactivated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(0), {})

    @dbus.service.method(CONTROL, in_signature="s")
    def Press(self, shortcut_id):
        """The user presses the shortcut's key and holds it."""
        shortcut_id = str(shortcut_id)
        self.stop_repeats(shortcut_id)
        self.Activate(shortcut_id)
        if self.repeat_hz <= 0:
            return

        def repeat():
            self.Activate(shortcut_id)
            return True

        def start():
            self.Activate(shortcut_id)
            self.repeating[shortcut_id] = GLib.timeout_add(int(1000 / self.repeat_hz), repeat)
            return False

        self.repeating[shortcut_id] = GLib.timeout_add(self.repeat_delay_ms, start)

    @dbus.service.method(CONTROL, in_signature="s")
    def Release(self, shortcut_id):
        """The user lets the key go."""
        self.stop_repeats(str(shortcut_id))
        self.Deactivate(shortcut_id)

    @dbus.service.method(CONTROL, in_signature="s")
    def ReleaseModifierFirst(self, shortcut_id):
        """The user lets the binding's modifier go, then its key."""
        self.stop_repeats(str(shortcut_id))
        if not self.lose_release:
            self.Deactivate(shortcut_id)

    def stop_repeats(self, shortcut_id):
        source = self.repeating.pop(shortcut_id, None)
        if source is not None:
            GLib.source_remove(source)

    @dbus.service.method(CONTROL, in_signature="ss")
    def SetTrigger(self, shortcut_id, trigger):
        self.triggers[str(shortcut_id)] = str(trigger)
        self.ShortcutsChanged(dbus.ObjectPath(self.session), self.described())

    @dbus.service.method(CONTROL, out_signature="u")
    def ActivatedCount(self):
        return dbus.UInt32(self.activated)

    @dbus.service.method(CONTROL, out_signature="s")
    def Asked(self):
        """What the client asked for: "id=preferred_trigger;..." in its order, and the
        number of BindShortcuts calls."""
        parts = ["%s=%s" % (sid, props.get("preferred_trigger", "")) for sid, props in self.asked]
        return ";".join(parts) + " binds=%d" % self.bind_calls


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, bool(option("--bind-at-create", False)))
    # Owned last: a client that sees the name finds the object ready.
    portal.name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
