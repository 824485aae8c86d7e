# Sourced by scripts/run and bench/idle-cost: a private PulseAudio daemon with a null sink and
# a null source, in its own runtime directory, reachable only through its own socket.
#   start_private_pulse DIR   starts it; sets PULSE_SERVER (exported) and private_pulse_pid
#   stop_private_pulse        kills it (by its pid) and removes DIR
#   sound_server_answers      whether a server answers here (never spawning one)
# The daemon loads nothing but its socket and the two null devices, reaches no bus or
# display, and never exits on its own while idle.

sound_server_answers() {
  local conf
  conf=$(mktemp)
  echo "autospawn = no" >"$conf"
  local status=0
  PULSE_CLIENTCONFIG=$conf pactl info >/dev/null 2>&1 || status=$?
  rm -f "$conf"
  return "$status"
}

start_private_pulse() {
  private_pulse_dir=$1
  mkdir -p "$private_pulse_dir"
  local socket="$private_pulse_dir/native"
  env -i PATH=/usr/bin:/bin HOME="$private_pulse_dir" XDG_RUNTIME_DIR="$private_pulse_dir" \
    PULSE_RUNTIME_PATH="$private_pulse_dir" PULSE_STATE_PATH="$private_pulse_dir" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kestrel-bus \
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --realtime=no \
    --high-priority=no --log-level=error --log-target=stderr \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=kestrel_null_out" \
    -L "module-null-source source_name=kestrel_null_mic" \
    2>"$private_pulse_dir/pulseaudio.log" &
  private_pulse_pid=$!
  export PULSE_SERVER="unix:$socket"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$private_pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "private PulseAudio did not start; see $private_pulse_dir/pulseaudio.log" >&2
  return 1
}

stop_private_pulse() {
  if [ -n "${private_pulse_pid:-}" ]; then
    kill "$private_pulse_pid" 2>/dev/null || true
    wait "$private_pulse_pid" 2>/dev/null || true
    private_pulse_pid=
  fi
  [ -n "${private_pulse_dir:-}" ] && rm -rf "$private_pulse_dir"
  private_pulse_dir=
}
