"""The invariants, judged from what the run recorded: each gives one line of the report, whether
it held, and the figures behind it."""
import bisect
import re
import statistics

from world import CHANNEL, DEMO_UNIT

LINK_BOUND_S = 15.0  # the longest back-off (10 s, +20% spread) and a reconnection
RESTART_BOUND_S = 20.0  # the program starting again, reading its token, connecting
SETTLE_S = 3.0  # after a display or window-manager fault, time for the window to settle
HEARD_SHARE = 0.9  # an over heard "in full": at least this share of a clean over's voice
# The faults that take the link or the sound away; the others (display, window manager, keyring)
# must leave an over whole.
VOICE_GROUPS = {"server", "sound", "radio"}


class Verdict:
    def __init__(self, name, held, detail):
        self.name, self.held, self.detail = name, held, detail

    def line(self):
        result = "not judged" if self.held is None else "held" if self.held else "**violated**"
        return f"| {self.name} | {result} | {self.detail} |"


def fault_windows(records):
    return [(r["begin"], r["end"], r) for r in records]


def overlaps(records, t0, t1, groups=None):
    return any(b <= t1 and e >= t0 for b, e, r in fault_windows(records)
               if groups is None or r["group"] in groups)


def states_between(states, t0, t1):
    return [s for s in states if t0 <= s[0] <= t1]


def link_up(state):
    return state[1] is not None and state[1].get("channel") == CHANNEL


def token_kept(token_checks, initial):
    changed = [(t, d) for t, d in token_checks if d != initial]
    detail = f"{len(token_checks)} reads of the keyring while unlocked"
    if changed:
        detail += f"; {len(changed)} found another token or none (first at {changed[0][0]:.0f} s)"
    else:
        detail += ", the same token every time; the server refused it never (it was kept there)"
    return Verdict("device token never deleted unless the server refused it", not changed,
                   detail)


def link_recovery(records, states, radio_starts, end_time):
    """From each moment no fault is left running, the time until the server sees the unit on
    its channel again."""
    windows = sorted(fault_windows(records))
    clear_points, busy_until = [], None
    for i, (b, e, r) in enumerate(windows):
        busy_until = e if busy_until is None else max(busy_until, e)
        next_begin = windows[i + 1][0] if i + 1 < len(windows) else None
        if next_begin is None or next_begin > busy_until:
            last = max((w for w in windows[: i + 1] if w[1] == busy_until), key=lambda w: w[1])
            clear_points.append((busy_until, next_begin, last[2]["group"]))
    times, late, interrupted = [], [], 0
    for t_clear, next_begin, group in clear_points:
        back = next((s[0] for s in states if s[0] >= t_clear and link_up(s)), None)
        limit = next_begin if next_begin is not None else end_time
        if back is None or back > limit:
            interrupted += 1
            continue
        took = back - t_clear
        times.append(took)
        bound = RESTART_BOUND_S if group == "radio" else LINK_BOUND_S
        if took > bound:
            late.append((t_clear, took, group))
    detail = (f"{len(times)} recoveries, longest {max(times, default=0):.1f} s, median "
              f"{statistics.median(times) if times else 0:.1f} s (bound {LINK_BOUND_S:.0f} s, "
              f"{RESTART_BOUND_S:.0f} s after a restart of the radio)")
    if interrupted:
        detail += f"; {interrupted} not judged (the next fault began first)"
    if late:
        detail += "; late: " + ", ".join(f"{g} at {t:.0f} s took {d:.1f} s" for t, d, g in late)
    return Verdict("after each fault the link is back and re-tuned within the back-off's bound",
                   not late, detail)


def demo_overs(sim_lines):
    overs, begun = [], None
    for t, line in sim_lines:
        if f"unit {DEMO_UNIT} granted the floor on {CHANNEL}" in line:
            begun = t
        elif begun is not None and f"transmission on {CHANNEL} ended" in line:
            overs.append((begun, t, line.rsplit(": ", 1)[-1]))
            begun = None
    return overs


def loud_blocks(blocks, t0, t1, loud):
    return sum(1 for t, rms in blocks if t0 <= t <= t1 and rms > loud)


def clean_for_sound(records, states, radio_starts, t0, t1):
    if overlaps(records, t0 - 1, t1 + 1, VOICE_GROUPS):
        return False
    if any(t0 - 10 <= t <= t1 for t, _ in radio_starts):
        return False
    if any(r["group"] == "sound" and t0 - 5 <= r["end"] <= t0 for r in records):
        return False
    window = states_between(states, t0, t1)
    return bool(window) and all(link_up(s) for s in window)


def far_overs_heard(records, states, blocks, radio_starts, sim_lines, loud, t0=0.0,
                    heard_all=None, end=None):
    heard_all = [] if heard_all is None else heard_all
    overs = [o for o in demo_overs(sim_lines) if o[2] == "released"]
    # Keying the radio ends what it plays (transmitting covers receiving): an over the radio
    # keyed over, or within a second of its end, is not judged.
    own = [t for t, line in sim_lines if "granted the floor" in line and DEMO_UNIT not in line]
    overs = [o for o in overs if not any(o[0] <= t <= o[1] + 1.0 for t in own)]
    # An over still playing when the harness stops the radio is not judged either.
    overs = [o for o in overs if end is None or o[1] + 1.0 < end]
    clean = [o for o in overs if clean_for_sound(records, states, radio_starts, o[0], o[1])]
    counts = [loud_blocks(blocks, b, e + 0.8, loud) for b, e, _ in clean]
    heard_all.extend((b, e, loud_blocks(blocks, b, e + 0.8, loud), o in clean)
                     for o in overs for b, e, _ in [o])
    if not counts:
        return Verdict("every over of the far unit sent while link and sound were up heard in "
                       "full", None, f"no over clear of faults to judge ({len(overs)} in all)"), []
    full = max(statistics.median(counts), 1)
    short = [(b, c) for (b, _, _), c in zip(clean, counts) if c < HEARD_SHARE * full]
    detail = (f"{len(clean)} of {len(overs)} overs while link and sound were up; voice in "
              f"{min(counts)}-{max(counts)} blocks of 20 ms (median {full:.0f})")
    if short:
        detail += "; short: " + ", ".join(f"at {b - t0:.0f} s {c} blocks" for b, c in short[:8])
    return Verdict("every over of the far unit sent while link and sound were up heard in full",
                   not short, detail), counts


def own_overs(records, states, ptts, sim_lines, callsign, t0=0.0):
    granted = [t for t, l in sim_lines if f"unit {callsign} granted the floor" in l]
    ended = [t for t, l in sim_lines if f"transmission on {CHANNEL} ended: released" in l]
    judged, missing = 0, []
    for p in ptts:
        press, release = p["press"], p["release"]
        if overlaps(records, press - 1, release + 2, VOICE_GROUPS) or not p["free_at_press"]:
            continue
        judged += 1
        grant = next((t for t in granted if press <= t <= press + 2.0), None)
        end = next((t for t in ended if release <= t <= release + 2.5), None)
        frames = max((c.get("frames_relayed", 0) for s in states_between(states, press, release + 1)
                      for c in (s[2] or []) if c.get("talker") == callsign), default=0)
        expected = (release - grant) / 0.02 if grant else 0
        if grant is None or end is None or frames < 0.8 * expected:
            missing.append((press - t0, p["method"], grant is not None, end is not None, frames,
                            int(expected)))
        p["frames"], p["expected"] = frames, int(expected)
    methods = sorted({p["method"] for p in ptts})
    detail = (f"{judged} of {len(ptts)} overs judged (no fault near them, channel free), keyed by "
              f"{', '.join(methods)}")
    if missing:
        detail += "; not whole: " + ", ".join(
            f"at {t:.0f} s by {m} (granted {g}, released {e}, {f} of ~{x} frames)"
            for t, m, g, e, f, x in missing[:6])
    return Verdict("every over the radio sent received at the server from tx_start to tx_stop",
                   not missing if judged else None, detail)


def no_stuck_ptt(ptts, states, sim_lines, records, end_time):
    """After a release the server must end the over within 3 s, or within 3 s of the link's
    return when the release went into a cut link or a server that was away."""
    stuck = []
    timeouts = [t for t, l in sim_lines if "ended: timeout" in l]
    for i, p in enumerate(ptts):
        until = ptts[i + 1]["press"] if i + 1 < len(ptts) else end_time
        settled = max([p["release"]] + [e for b, e, r in fault_windows(records)
                                         if r["group"] == "server" and b <= p["release"] + 3
                                         and e >= p["press"]])
        for s in states_between(states, settled + 3, until):
            if s[1] is not None and s[1].get("talking"):
                stuck.append((p["release"], s[0]))
                p["stuck"] = True
                break
    detail = (f"{len(ptts)} releases; talking at the server 3 s after a release: "
              f"{len(stuck)}; transmissions ended by the time-out: {len(timeouts)}")
    return Verdict("no transmission left open after its release", not stuck and not timeouts,
                   detail)


def window_placed(window_checks):
    bad = [c for c in window_checks if not c[1]]
    detail = f"{len(window_checks)} checks after displays, window manager and radio settled"
    if bad:
        detail += "; off: " + ", ".join(f"at {t:.0f} s {why}" for t, _, why in bad[:6])
    return Verdict("the window on a display and at the user's place whenever the display allows",
                   not bad and bool(window_checks), detail)


def ui_gaps(probes, radio_starts, records, t0):
    timed = [(lat, t) for t, lat, _ in probes if lat is not None
             and not any(s <= t <= s + 10 for s, _ in radio_starts)]
    if not timed:
        return Verdict("the UI thread's longest gap under 100 ms", False, "no probe answered")
    latencies = sorted(lat for lat, _ in timed)
    over = sum(1 for lat in latencies if lat >= 0.1)
    p99 = latencies[int(0.99 * (len(latencies) - 1))]
    detail = (f"{len(latencies)} session-bus round trips to the UI thread: median "
              f"{statistics.median(latencies) * 1000:.1f} ms, p99 {p99 * 1000:.1f} ms, longest "
              f"{latencies[-1] * 1000:.0f} ms, {over} at 100 ms or more")
    worst = sorted(timed, reverse=True)[:4]
    if over:
        detail += "; longest at " + ", ".join(
            f"{t - t0:.0f} s ({lat * 1000:.0f} ms"
            + "".join(f", {r['kind']}" for b, e, r in fault_windows(records)
                      if b - 1 <= t <= e + 1) + ")"
            for lat, t in worst if lat >= 0.1)
    return Verdict("the UI thread's longest gap under 100 ms", latencies[-1] < 0.1, detail)


def flat_resources(procs, radio_starts):
    by_pid = {}
    for t, pid, rss, fds, threads in procs:
        by_pid.setdefault(pid, []).append((t, rss, fds, threads))
    if not by_pid:
        return Verdict("resident memory, descriptors and threads flat", False, "no samples")
    pid, samples = max(by_pid.items(), key=lambda kv: kv[1][-1][0] - kv[1][0][0])
    started = next((t for t, p in radio_starts if p == pid), samples[0][0])
    warm = [s for s in samples if s[0] >= started + 60] or samples
    first, last = warm[0], samples[-1]
    rss_growth = last[1] - first[1]
    held = rss_growth <= max(4096, first[1] * 0.1) and abs(last[2] - first[2]) <= 3 and \
        abs(last[3] - first[3]) <= 2
    detail = (f"longest-lived instance ({(last[0] - first[0]) / 60:.1f} min after warm-up): RSS "
              f"{first[1]} -> {last[1]} KiB (max {max(s[1] for s in warm)}), fds {first[2]} -> "
              f"{last[2]}, threads {first[3]} -> {last[3]}")
    return Verdict("resident memory, descriptors and threads flat", held, detail)


def no_crash(radio_exits, radio_log_text, asan):
    unexpected = [(t, pid, status) for t, pid, status, expected in radio_exits
                  if not expected or status != 0]
    reports = len(re.findall(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer",
                             radio_log_text))
    detail = (f"{len(radio_exits)} ends of the radio, {len(unexpected)} not a clean exit on "
              f"SIGTERM")
    if unexpected:
        detail += ": " + ", ".join(f"pid {p} status {s}" for _, p, s in unexpected[:5])
    detail += f"; sanitizer reports: {reports}" if asan else "; (not an ASan build)"
    return Verdict("no crash, no sanitizer report", not unexpected and not reports, detail)


def same_unit_after_restarts(records, sim_lines, set_up_at, t0):
    """A restart must bring the radio back as the unit it was: paired already, no new code."""
    restarts = [r for r in records if r["group"] == "radio"]
    codes = [t for t, line in sim_lines if "pairing code" in line and "issued" in line
             and t > set_up_at]
    detail = f"{len(restarts)} restarts, {len(codes)} pairings begun again"
    if codes:
        keyring = [r for r in records if r["group"] == "keyring"]
        causes = []
        for t in codes[:4]:
            locked = any(k["begin"] <= t <= k["end"] + 2 for k in keyring) or any(
                k["begin"] <= r["end"] <= k["end"] for k in keyring for r in restarts
                if abs(r["end"] - t) < 5)
            causes.append(f"at {t - t0:.0f} s" + (" (started while the keyring was locked)"
                                                    if locked else ""))
        detail += ": " + ", ".join(causes)
    return Verdict("after each restart the radio is the same unit (no pairing again), tuned, "
                   "at its place", not codes, detail)


# The faults after which the radio hears at once that the link is gone (a close, a refusal);
# a cut link or a paused sound server it only finds out about later, or not at all.
LOUD_LINK_FAULTS = ("server killed and restarted", "server answers 502", "server answers 503",
                    "server accepts and closes")


def lcd_matches_link(states, lcd, records, t0):
    """Whenever the server's view of the unit has held still for a second: on the air, the
    LCD shows the channel (not "LINK" nor pairing); gone for a loud reason, it shows "LINK"."""
    def text_at(t):
        i = bisect.bisect_right(lcd_times, t) - 1
        return lcd[i][2] if i >= 0 else ""

    lcd_times = [t for t, _, _ in lcd]
    judged, wrong = 0, []
    for i, (t, unit, _) in enumerate(states):
        window = states_between(states, t - 1.0, t)
        if len(window) < 3 or any(r["group"] == "radio" and r["begin"] - 1 <= t <= r["end"] + 10
                                  for r in records):
            continue
        text = text_at(t)
        if all(link_up(s) for s in window):
            if overlaps(records, t - 20, t, {"server"}) and any(
                    r["kind"] == "link cut" and r["begin"] <= t <= r["end"] + 20 for r in records):
                continue  # through a cut the radio may rightly still be finding its way back
            judged += 1
            if text.startswith("LINK") or text.startswith("PAIR") or not text:
                wrong.append((t, "on the air", text))
        elif all(s[1] is None for s in window) and any(
                r["kind"] in LOUD_LINK_FAULTS and r["begin"] <= t - 2 and t <= r["end"]
                for r in records):
            judged += 1
            if not (text.startswith("LINK") or "NO LINK" in text):
                wrong.append((t, "off the air", text))
    episodes = []
    for t, view, text in wrong:
        if not episodes or t - episodes[-1][1] > 1.0:
            episodes.append([t, t, view, text])
        else:
            episodes[-1][1] = t
    detail = (f"{judged} moments judged ({len(lcd)} changes of the LCD read over AT-SPI); "
              f"{len(episodes)} stretches where they differed")
    if episodes:
        detail += ": " + ", ".join(f"{b - t0:.0f}-{e - t0:.0f} s {v} but the LCD said "
                                   f"\"{x[:40]}\"" for b, e, v, x in episodes[:5])
    return Verdict("the LCD's state matching the link's within a second", not episodes
                   if judged else None, detail)
