#!/bin/sh
# Runs a command inside a private D-Bus session that has an unlocked Secret Service
# (gnome-keyring), with HOME in a fresh temporary folder removed afterwards. Nothing of the
# user's own keyring or session is touched.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export KESTREL_PRIVATE_SECRET_SERVICE=1
dbus-run-session -- sh -c '
  printf "%s" "kestrel-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
