#!/usr/bin/env bash
# launch_overlay.sh <kestrel-radio binary> <scratch dir>: starts the overlay on this display with
# a private home and no session bus, waits up to 30 s for its "Kestrel Radio" window to be
# viewable, then stops it. Exit 0 when the window showed. The program's output goes to
# <scratch dir>/app.log.
set -uo pipefail
bin=$1
home=$2/home
mkdir -p "$home"
chmod 700 "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kestrel-test-bus \
  "$bin" >"$2/app.log" 2>&1 &
pid=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Kestrel Radio$' >/dev/null
rc=$?
if ! kill -0 "$pid" 2>/dev/null; then
  echo "launch_overlay: the overlay exited early" >&2
  rc=1
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $rc
