#!/usr/bin/env bash
# The real kestrel-radio under a window manager (openbox), on an X server of its own, operated
# with xdotool: dragging the radio's chassis moves the overlay window, and two presses on QUIT
# a second apart end the process with status 0.
# Usage: overlay_drag_quit_test.sh /path/to/kestrel-radio
set -uo pipefail
radio=$1

if [ -z "${INNER:-}" ]; then
  for tool in xvfb-run openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
  done
  # Its own X server: a window manager must not manage other tests' windows.
  INNER=1 exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
export XDG_CONFIG_HOME="$work"  # the position file the quit saves lands here
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

"$radio" 2>"$work/radio.err" &
radio_pid=$!
pids+=("$radio_pid")

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$radio_pid" --class kestrel-radio 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the overlay never showed its window"
sleep 1  # start-up places the window from the event loop

position() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$X $Y"
}
read -r x0 y0 < <(position)

# Press on the chassis (the speaker grille's row), move up and left, release.
gx=$((x0 + 110)) gy=$((y0 + 150))
xdotool mousemove "$gx" "$gy"
sleep 0.2
xdotool mousedown 1
sleep 0.2
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((gx - 10 * step)) $((gy - 5 * step))
  sleep 0.1
done
xdotool mouseup 1
sleep 0.5
read -r x1 y1 < <(position)
echo "window moved from $x0,$y0 to $x1,$y1"
# The window manager takes over after the first move, so the window follows most of the way.
[ $((x0 - x1)) -ge 30 ] && [ $((y0 - y1)) -ge 15 ] || fail "dragging the chassis did not move the window"

# QUIT at (24, 542), 56 x 26 on the radio: arm, then confirm a second later.
xdotool mousemove $((x1 + 52)) $((y1 + 555))
sleep 0.2
xdotool click 1
sleep 1
kill -0 "$radio_pid" 2>/dev/null || fail "one press on QUIT ended the process"
xdotool click 1
for _ in $(seq 50); do
  kill -0 "$radio_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$radio_pid" 2>/dev/null && fail "two presses on QUIT did not end the process"
wait "$radio_pid"
status=$?
[ "$status" -eq 0 ] || fail "the process ended with status $status"
echo "PASS"
