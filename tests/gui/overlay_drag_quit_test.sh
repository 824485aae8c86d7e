#!/usr/bin/env bash
# The real kestrel-radio under a window manager (openbox), on an X server of its own, operated
# with xdotool: dragging the radio's chassis moves the overlay window, and two presses on QUIT
# a second apart end the process with status 0.
# Usage: overlay_drag_quit_test.sh /path/to/kestrel-radio
set -uo pipefail
radio=$1

for tool in Xvfb xdpyinfo openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done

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
  echo "DISPLAY=${DISPLAY:-}; the overlay's standard error:"
  cat "$work/radio.err" 2>/dev/null
  exit 1
}

# An X server of its own: a window manager must not manage other tests' windows. Display
# numbers are taken at random from a range of their own, tried until one is free and answers.
export DISPLAY=
for _ in $(seq 10); do
  n=$((300 + RANDOM % 600))
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp 2>"$work/xvfb.err" &
  xvfb=$!
  for _ in $(seq 50); do
    kill -0 "$xvfb" 2>/dev/null || break
    xdpyinfo -display ":$n" >/dev/null 2>&1 && break
    sleep 0.1
  done
  if xdpyinfo -display ":$n" >/dev/null 2>&1; then
    pids+=("$xvfb")
    export DISPLAY=":$n"
    break
  fi
  kill "$xvfb" 2>/dev/null
done
[ -n "$DISPLAY" ] || fail "no X server of its own would start: $(cat "$work/xvfb.err")"

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
# The manager announces itself before it is ready to take windows: give it a moment, or the
# overlay mapped meanwhile is left unmanaged.
sleep 1

"$radio" 2>"$work/radio.err" &
radio_pid=$!
pids+=("$radio_pid")

window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --pid "$radio_pid" --classname kestrel-radio 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the overlay never showed its window"
position() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$X $Y"
}
# Start-up places the window from the event loop: wait until it stays put.
read -r x0 y0 < <(position)
for _ in $(seq 20); do
  sleep 0.3
  read -r x y < <(position)
  [ "$x $y" = "$x0 $y0" ] && break
  x0=$x y0=$y
done

# Press on the chassis (the speaker grille's row), move down and right, release.
gx=$((x0 + 110)) gy=$((y0 + 150))
xdotool mousemove -- "$gx" "$gy"
sleep 0.2
xdotool mousedown 1
sleep 0.2
for step in 1 2 3 4 5 6; do
  xdotool mousemove -- $((gx + 10 * step)) $((gy + 5 * step))
  sleep 0.1
done
xdotool mouseup 1
sleep 0.5
read -r x1 y1 < <(position)
echo "window moved from $x0,$y0 to $x1,$y1"
# The window manager takes over after the first move, so the window follows most of the way.
[ $((x1 - x0)) -ge 30 ] && [ $((y1 - y0)) -ge 15 ] || fail "dragging the chassis did not move the window"

# QUIT at (24, 542), 56 x 26 on the radio: arm, then confirm a second later.
xdotool mousemove -- $((x1 + 52)) $((y1 + 555))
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
