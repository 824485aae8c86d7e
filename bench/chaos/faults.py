"""The faults: each breaks one part of the world and mends it after a random time. The schedule
runs every kind once in a shuffled round, then another round, so a run of any length covers
each kind as evenly as its time allows; a fault may begin while one of another group runs."""
import signal
import threading
import time

import front_door
from world import FULL_SCREEN


class Kind:
    def __init__(self, name, group, seconds, begin, end):
        self.name, self.group, self.seconds = name, group, seconds
        self.begin, self.end = begin, end


def _signal(world, name, sig):
    proc = world.procs.get(name)
    if proc and proc.poll() is None:
        proc.send_signal(sig)
        if sig == signal.SIGKILL:
            proc.wait()


def _end_wm(world):
    world.procs["wm"].wait()
    world.start_wm()


def _stop_radio(world, record):
    record["window_before"] = world.radio_window()
    record["status"] = world.stop_radio(expected=True)


def _restart_radio(world, record):
    world.start_radio()


def kinds(world, door):
    def door_mode(mode):
        return lambda w, r: door.set_mode(mode)

    return [
        Kind("server killed and restarted", "server", (2, 30),
             lambda w, r: _signal(w, "sim", signal.SIGKILL), lambda w, r: w.start_sim()),
        Kind("server answers 502", "server", (5, 60), door_mode(front_door.HTTP_502),
             door_mode(front_door.PASS)),
        Kind("server answers 503", "server", (5, 60), door_mode(front_door.HTTP_503),
             door_mode(front_door.PASS)),
        Kind("link cut", "server", (3, 40), door_mode(front_door.CUT),
             door_mode(front_door.PASS)),
        Kind("server accepts and closes", "server", (3, 30), door_mode(front_door.ACCEPT_CLOSE),
             door_mode(front_door.PASS)),
        Kind("sound server paused (SIGSTOP)", "sound", (2, 20),
             lambda w, r: _signal(w, "pulse", signal.SIGSTOP),
             lambda w, r: _signal(w, "pulse", signal.SIGCONT)),
        Kind("sound server killed and restarted", "sound", (1, 10),
             lambda w, r: _signal(w, "pulse", signal.SIGKILL), lambda w, r: w.start_pulse()),
        Kind("sink and source unloaded", "sound", (2, 20), lambda w, r: w.unload_devices(),
             lambda w, r: w.load_devices()),
        Kind("display made smaller (1280x720)", "display", (3, 20),
             lambda w, r: w.set_screen((1280, 720), second=False),
             lambda w, r: w.set_screen(FULL_SCREEN, second=False)),
        Kind("second display added", "display", (3, 20),
             lambda w, r: w.set_screen(FULL_SCREEN, second=True),
             lambda w, r: w.set_screen(FULL_SCREEN, second=False)),
        Kind("window manager restarted", "wm", (1, 5),
             lambda w, r: _signal(w, "wm", signal.SIGTERM), lambda w, r: _end_wm(w)),
        Kind("keyring locked", "keyring", (5, 40), lambda w, r: w.lock_keyring(),
             lambda w, r: w.unlock_running_keyring()),
        Kind("radio SIGTERM and restart", "radio", (1, 4), _stop_radio, _restart_radio),
    ]


class Schedule:
    """Runs faults until `until` (monotonic); records each as a dict: kind, group, begin, end,
    and whatever its steps noted."""

    def __init__(self, world, door, rng, scale, log):
        self.world, self.rng, self.scale, self.log = world, rng, scale, log
        self.kinds = kinds(world, door)
        self.records = []
        self.active = {}  # group -> record
        self._lock = threading.Lock()

    def any_active(self):
        with self._lock:
            return bool(self.active)

    def active_groups(self):
        with self._lock:
            return set(self.active)

    def run(self, until, stop):
        queue = []
        while time.monotonic() < until and not stop.is_set():
            if not queue:
                queue = list(self.kinds)
                self.rng.shuffle(queue)
            kind = next((k for k in queue if k.group not in self.active_groups()), None)
            if kind is None:
                stop.wait(0.2)
                continue
            queue.remove(kind)
            low, high = kind.seconds
            seconds = max(low * min(1.0, self.scale * 2), self.rng.uniform(low, high) * self.scale)
            seconds = min(seconds, max(0.5, until - time.monotonic() - 1))
            worker = threading.Thread(target=self._one, args=(kind, seconds), daemon=True)
            worker.start()
            if self.rng.random() < 0.3:
                # Another fault joins this one a moment later.
                stop.wait(self.rng.uniform(0.5, seconds))
            else:
                worker.join()
                stop.wait(self.rng.uniform(2, 20) * self.scale + 1)
        while self.any_active():
            time.sleep(0.2)

    def _one(self, kind, seconds):
        record = {"kind": kind.name, "group": kind.group, "seconds": seconds}
        with self._lock:
            self.active[kind.group] = record
        record["begin"] = time.monotonic()
        self.log(f"fault begins: {kind.name} for {seconds:.1f} s")
        try:
            kind.begin(self.world, record)
            time.sleep(seconds)
        finally:
            try:
                kind.end(self.world, record)
            finally:
                record["end"] = time.monotonic()
                self.log(f"fault ends: {kind.name}")
                with self._lock:
                    self.records.append(record)
                    del self.active[kind.group]
