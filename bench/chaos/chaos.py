#!/usr/bin/python3
"""A shift under faults: the real kestrel-radio, paired to the development CAD server and talking
with its demo unit, while the harness breaks the network, the server, the sound server, the
display, the window manager, the keyring and the radio itself at random (from a seed it prints),
and checks the invariants throughout. Run by `scripts/bench --chaos`; see bench/README.md.

    chaos.py --radio BIN --sim BIN --port N [--minutes M] [--seed S] [--asan] [--keep]
"""
import argparse
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import gi  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import GLib  # noqa: E402

import faults  # noqa: E402
import front_door  # noqa: E402
import invariants  # noqa: E402
from observers import LOUD, Observers  # noqa: E402
from world import BUS_NAME, BUS_PATH, CHANNEL, FULL_SCREEN, World, wait_until  # noqa: E402

PTT_KEY = (9, 279)  # the centre of the on-screen PTT key, in the window


def in_private_network():
    """Runs this script again in a network namespace of its own with only loopback up, so the
    radio's fixed port collides with nothing and nothing reaches out."""
    if os.environ.get("KESTREL_CHAOS_NETWORK") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    os.environ["KESTREL_CHAOS_NETWORK"] = "1"
    unshare = ["unshare", "--net"] if os.geteuid() == 0 else \
        ["unshare", "--map-root-user", "--net"]
    os.execvp(unshare[0], unshare + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:])


class Run:
    def __init__(self, args):
        self.args = args
        self.seed = args.seed if args.seed is not None else random.SystemRandom().randrange(10**6)
        self.dir = tempfile.mkdtemp(prefix="kestrel-chaos-")
        self.t0 = time.monotonic()
        self.events = open(os.path.join(self.dir, "events.log"), "a")
        self.world = World(self.dir, args.radio, args.sim, args.port, self.log)
        self.door = front_door.FrontDoor(args.port, args.port + 1)
        self.stop = threading.Event()
        self.ptt_stop = threading.Event()  # set first at the end: the last over is let go
        self.observers = Observers(self.world, self.stop)
        self.ptts = []
        self.token_checks = []
        self.window_checks = []
        self.user_place = None
        self.initial_token = None
        self.pointer_pressed_at = 0.0

    def log(self, text):
        # Relative to the run's start; the server's log (cad-sim.log) is stamped with the same
        # monotonic clock, absolute: the run began at the clock's value in the first line.
        line = f"{time.monotonic() - self.t0:8.2f} {text}"
        self.events.write(line + "\n")
        self.events.flush()
        if self.args.verbose:
            print(line, flush=True)

    def rel(self, t):
        return t - self.t0

    # --- the world comes up, the radio pairs --------------------------------------------------
    def set_up(self):
        w = self.world
        w.start_bus()
        if not w.unlock_keyring():
            raise RuntimeError("the keyring did not start")
        w.remember_keyring_pid()
        w.start_pulse()
        w.start_x()
        w.start_wm()
        if not w.start_accessibility_bus():
            raise RuntimeError("the accessibility bus did not start")
        w.start_sim()
        self.door.start()
        self.observers.start()
        w.start_radio()
        if not wait_until(self.observers.link_up, 60):
            raise RuntimeError("the radio never paired and tuned " + CHANNEL)
        self.callsign = self.observers.states[-1][1]["callsign"]
        if not wait_until(lambda: w.token_value(), 10) or not w.keep_token_at_server(
                self.callsign):
            raise RuntimeError("the radio's token is not in the keyring after pairing")
        self.initial_token = w.token_digest()
        self.set_up_at = time.monotonic()
        answer = w.call_bus(BUS_NAME, BUS_PATH, "org.freedesktop.DBus.Properties", "Set",
                            GLib.Variant("(ssv)", (BUS_NAME, "TalkMode",
                                                   GLib.Variant("s", "hold"))))
        if isinstance(answer, GLib.Error):
            raise RuntimeError(f"cannot set the talk mode: {answer.message}")
        if not wait_until(lambda: w.radio_window() is not None, 20):
            raise RuntimeError("the radio's window never showed")
        time.sleep(2)
        window = w.radio_window()
        self.user_place = window[:2]
        self.log(f"paired as {self.callsign}; the window at {self.user_place}; saved "
                 f"{w.saved_position()}")

    # --- the harness's own hands: PTT, and the watchers ---------------------------------------
    def drive_ptt(self, rng):
        while not self.ptt_stop.wait(rng.uniform(3, 9)):
            if not self.observers.link_up() or self.world.radio is None:
                continue
            # Mostly when the channel is free, as a dispatcher would; now and then over the
            # far unit, which the server must refuse.
            if rng.random() < 0.8:
                # The far unit's last words are still in the jitter buffer when the server
                # frees the channel: a dispatcher lets them end before keying.
                wait_until(lambda: self.observers.channel_talker() is None, 6)
                self.stop.wait(1.0)
            free = self.observers.channel_talker() is None
            if self.ptt_stop.is_set():
                break
            method = rng.choice(["bus", "key", "pointer"])
            hold = rng.uniform(1, 4)
            # Stamped before the key goes down: the grant may come back before xdotool ends.
            record = {"method": method, "free_at_press": free, "press": time.monotonic()}
            if not self.press(method, True):
                continue
            self.stop.wait(hold)
            record["release"] = time.monotonic()  # before the key, as the press
            self.press(method, False)
            self.ptts.append(record)
            self.log(f"PTT by {method} released, pressed at {self.rel(record['press']):.2f} "
                     f"(channel {'free' if free else 'busy'})")

    def press(self, method, down):
        w = self.world
        if method == "bus":
            answer = w.call_bus(BUS_NAME, BUS_PATH, BUS_NAME, "PttDown" if down else "PttUp",
                                None)
            return not isinstance(answer, GLib.Error)
        if method == "key":
            return w.xdotool("keydown" if down else "keyup", "t")
        # The on-screen key toggles in every talk mode: a click keys the radio, a second click
        # ends the over, unless the server refused the first (the radio then let go itself, and
        # a click would key it again). A refusal held up in a cut link arrives after the second
        # click, as it would for a user.
        if not down and any(f"unit {self.callsign} denied the floor" in line
                            for t, line in list(self.world.sim_lines)
                            if t >= self.pointer_pressed_at):
            return False
        if down:
            self.pointer_pressed_at = time.monotonic()
        window = w.radio_window()
        if window is None:
            return False
        w.xdotool("mousemove", str(window[0] + PTT_KEY[0]), str(window[1] + PTT_KEY[1]))
        time.sleep(0.2)  # the window opens to the pointer once it rests over the radio
        ok = w.xdotool("click", "1")
        w.xdotool("mousemove", "5", "5")
        return ok

    def watch(self, schedule):
        """Every few seconds: the keyring's token (while unlocked), the window's place (once the
        display, the window manager and the radio have settled), and whether the radio lives."""
        last_token = 0
        while not self.stop.wait(1):
            w = self.world
            w.check_radio_alive()
            now = time.monotonic()
            active = schedule.active_groups()
            recent = {r["group"] for r in schedule.records if now - r["end"] < invariants.SETTLE_S}
            if "keyring" not in active and now - last_token > 10:
                last_token = now
                digest = w.token_digest()
                if digest is not None and "keyring" not in schedule.active_groups():
                    self.token_checks.append((self.rel(now), digest))
            if active & {"display", "wm", "radio"} or recent & {"display", "wm", "radio"}:
                continue
            if any(now - t < 8 for t, _ in w.radio_starts) or w.radio is None:
                continue
            window = w.radio_window()
            screen = w.screen
            if window is None:
                self.window_checks.append((self.rel(now), False, "no window shown"))
                continue
            x, y, width, height = window
            on_screen = x >= 0 and y >= 0 and x + width <= screen[0] and y + height <= screen[1]
            if screen == FULL_SCREEN and not w.second_display:
                at_place = (x, y) == tuple(self.user_place)
                why = "" if at_place else f"at {x},{y}, the user's place {self.user_place}"
                self.window_checks.append((self.rel(now), at_place and on_screen, why))
            else:
                self.window_checks.append((self.rel(now), on_screen, f"off {screen}: {window}"))

    # --- the run ---------------------------------------------------------------------------------
    def run(self):
        minutes = self.args.minutes
        print(f"chaos: seed {self.seed}, {minutes:g} minutes, run folder {self.dir}", flush=True)
        self.log(f"run begins (monotonic clock {self.t0:.3f}), seed {self.seed}")
        self.set_up()
        rng = random.Random(self.seed)
        scale = min(1.0, minutes / 15.0)
        schedule = faults.Schedule(self.world, self.door, rng, scale, self.log)
        threading.Thread(target=self.drive_ptt, args=(random.Random(self.seed + 1),),
                         daemon=True).start()
        threading.Thread(target=self.watch, args=(schedule,), daemon=True).start()
        until = time.monotonic() + minutes * 60
        try:
            schedule.run(until, self.stop)
        finally:
            # The last over let go and the last fault's recovery, then the end of the shift
            # as a session ends it.
            self.ptt_stop.set()
            wait_until(self.observers.link_up, invariants.RESTART_BOUND_S)
            time.sleep(6)
            end = time.monotonic()
            self.stop.set()
            self.world.check_radio_alive()
            self.world.stop_radio(expected=True)
        return schedule, end

    def report(self, schedule, end):
        w, o = self.world, self.observers
        rows = {}
        for r in schedule.records:
            count, seconds = rows.get(r["kind"], (0, 0.0))
            rows[r["kind"]] = (count + 1, seconds + r["end"] - r["begin"])
        with open(os.path.join(self.dir, "radio.log"), errors="replace") as f:
            radio_log = f.read()
        heard = []  # every far over: begin, end, voiced blocks, judged
        far, counts = invariants.far_overs_heard(schedule.records, o.states, o.blocks,
                                                 w.radio_starts, w.sim_lines, LOUD, self.t0,
                                                 heard, end)
        verdicts = [
            invariants.token_kept(self.token_checks, self.initial_token),
            invariants.link_recovery(schedule.records, o.states, w.radio_starts, end),
            far,
            invariants.own_overs(schedule.records, o.states, self.ptts, w.sim_lines,
                                 self.callsign, self.t0),
            invariants.no_stuck_ptt(self.ptts, o.states, w.sim_lines, schedule.records,
                                    end),
            invariants.lcd_matches_link(o.states, o.lcd, schedule.records, self.t0),
            invariants.window_placed(self.window_checks),
            invariants.ui_gaps(o.probes, w.radio_starts, schedule.records, self.t0),
            invariants.same_unit_after_restarts(schedule.records, w.sim_lines, self.set_up_at,
                                                self.t0),
            invariants.flat_resources(o.procs, w.radio_starts),
            invariants.no_crash(w.radio_exits, radio_log, self.args.asan),
        ]
        lines = [f"Seed {self.seed}, {self.args.minutes:g} minutes, {len(schedule.records)} "
                 f"faults; run folder {self.dir}", "",
                 "| Fault | Times | Seconds in all |", "|---|---:|---:|"]
        for kind in schedule.kinds:
            count, seconds = rows.get(kind.name, (0, 0.0))
            lines.append(f"| {kind.name} | {count} | {seconds:.0f} |")
        lines += ["", "| Invariant | Result | Figures |", "|---|---|---|"]
        lines += [v.line() for v in verdicts]
        lines += ["", "Not done by this harness: the LCD against the devices' state (only against "
                  "the link's), the microphone's clock stalled, the Wayland faults (headless "
                  "sway)."]
        text = "\n".join(lines)
        with open(os.path.join(self.dir, "records.json"), "w") as f:
            json.dump({"t0": self.t0, "faults": schedule.records, "ptts": self.ptts,
                       "window_checks": self.window_checks, "token_checks": self.token_checks,
                       "radio_starts": w.radio_starts, "radio_exits": w.radio_exits,
                       "lcd": o.lcd, "far_overs": heard, "states": o.states,
                       "probes": [p for p in o.probes if p[1] is None or p[1] >= 0.05],
                       "procs": o.procs}, f, default=str)
        with open(os.path.join(self.dir, "report.md"), "w") as f:
            f.write(text + "\n")
        print(text, flush=True)
        return all(v.held is not False for v in verdicts) and \
            all(rows.get(k.name) for k in schedule.kinds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--radio", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--port", type=int, required=True, help="the radio's CAD origin port")
    parser.add_argument("--minutes", type=float, default=15)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--asan", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    in_private_network()
    # Ended from outside (Ctrl-C, SIGTERM): everything the run started is stopped on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    run = Run(args)
    ok = False
    try:
        schedule, end = run.run()
        ok = run.report(schedule, end)
    except Exception:
        traceback.print_exc()
        print(f"chaos: the run stopped; its folder is {run.dir}", file=sys.stderr)
    finally:
        run.ptt_stop.set()
        run.stop.set()
        run.world.stop_all()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
