"""What the harness watches while the faults run, each in a thread of its own and each writing
only to its own record: the server's view of the unit (/sim/state), what the sink plays (its
monitor), how fast the radio's UI thread answers on the session bus, and the radio's /proc."""
import array
import os
import subprocess
import sys
import threading
import time

from gi.repository import Gio, GLib

from world import BUS_NAME, BUS_PATH, CHANNEL, DEMO_UNIT, SINK

RATE = 48000
BLOCK = 960  # 20 ms of mono s16le
LOUD = 300  # a block whose RMS is above this (of 32768) carries voice


class Observers:
    def __init__(self, world, stop):
        self.world = world
        self.stop = stop  # threading.Event
        self.states = []  # (t, our unit or None, channels)
        self.blocks = []  # (t of the block's start, rms)
        self.probes = []  # (t, latency s or None, radio pid)
        self.procs = []  # (t, pid, rss KiB, fds, threads)
        self.lcd = []  # (t, pid, the LCD's text as a screen reader hears it)
        self.callsign = None

    def start(self):
        for target in (self._sample_state, self._record_sink, self._probe_ui, self._sample_proc,
                       self._read_lcd):
            threading.Thread(target=target, daemon=True, name=target.__name__).start()

    # --- the server's view ---------------------------------------------------------------------
    def _sample_state(self):
        while not self.stop.wait(0.2):
            state = self.world.sim_state()
            now = time.monotonic()
            if state is None:
                self.states.append((now, None, None))
                continue
            ours = [u for u in state.get("units", []) if u.get("callsign") != DEMO_UNIT]
            self.states.append((now, ours[0] if len(ours) == 1 else None, state.get("channels")))

    def link_up(self):
        """Whether the server last saw the radio connected and tuned to its channel."""
        if not self.states:
            return False
        _, unit, _ = self.states[-1]
        return unit is not None and unit.get("channel") == CHANNEL

    def radio_talking(self):
        return bool(self.states) and self.states[-1][1] is not None and \
            self.states[-1][1].get("talking") is True

    def channel_talker(self):
        if not self.states or not self.states[-1][2]:
            return None
        for channel in self.states[-1][2]:
            if channel.get("freq") == CHANNEL:
                return channel.get("talker")
        return None

    # --- what the sink plays ---------------------------------------------------------------------
    def _record_sink(self):
        while not self.stop.is_set():
            parec = subprocess.Popen(
                ["parec", f"--device={SINK}.monitor", "--raw", "--format=s16le",
                 f"--rate={RATE}", "--channels=1", "--latency-msec=20"],
                env=self.world.desktop_env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            started = time.monotonic()
            samples = 0
            while not self.stop.is_set():
                data = parec.stdout.read(BLOCK * 2)
                if not data or len(data) < BLOCK * 2:
                    break
                pcm = array.array("h", data)
                rms = (sum(v * v for v in pcm) / BLOCK) ** 0.5
                self.blocks.append((started + samples / RATE, rms))
                samples += BLOCK
                # The recording's clock may fall behind the wall (a paused or restarted sound
                # server): a block is stamped no earlier than it was read less 100 ms.
                lag = time.monotonic() - (started + samples / RATE)
                if lag > 0.1:
                    started += lag - 0.1
            parec.kill()
            parec.wait()
            self.stop.wait(0.5)  # the sound server is away: try again shortly

    # --- the UI thread ----------------------------------------------------------------------------
    def _probe_ui(self):
        bus = Gio.DBusConnection.new_for_address_sync(
            self.world.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        while not self.stop.wait(0.1):
            radio = self.world.radio
            if radio is None:
                continue
            began = time.monotonic()
            try:
                bus.call_sync(BUS_NAME, BUS_PATH, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", (BUS_NAME, "TalkMode")), None,
                              Gio.DBusCallFlags.NONE, 5000, None)
                latency = time.monotonic() - began
            except GLib.Error:
                latency = None  # not on the bus (starting or ending)
            self.probes.append((began, latency, radio.pid))

    # --- the LCD ---------------------------------------------------------------------------------
    def _read_lcd(self):
        reader = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(__file__), "lcd_reader.py")],
            env=self.world.desktop_env(), stdout=subprocess.PIPE,
            stderr=open(os.path.join(self.world.dir, "lcd-reader.log"), "ab"))
        self.world.procs["lcd"] = reader
        for raw in reader.stdout:
            pid, _, text = raw.decode(errors="replace").rstrip("\n").partition("\t")
            self.lcd.append((time.monotonic(), int(pid or 0), text))

    # --- /proc ------------------------------------------------------------------------------------
    def _sample_proc(self):
        while not self.stop.wait(5):
            radio = self.world.radio
            if radio is None:
                continue
            try:
                with open(f"/proc/{radio.pid}/status") as f:
                    status = dict(line.split(":", 1) for line in f if ":" in line)
                fds = len(os.listdir(f"/proc/{radio.pid}/fd"))
                self.procs.append((time.monotonic(), radio.pid,
                                   int(status["VmRSS"].split()[0]), fds,
                                   int(status["Threads"])))
            except (OSError, KeyError, ValueError):
                pass
