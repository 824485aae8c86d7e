#!/bin/sh
# Runs a test program as it runs on a user's desktop: as an unprivileged user (sway refuses to
# run as root, so under root as a system user made for the tests) and in a network namespace of
# its own where only loopback exists, so the development server's fixed port collides with no
# other test. $1 names the folder the test keeps its artifacts in: made and given to that user.
set -eu
artifacts=$1
shift
user=kestrel-desktop-test
if [ "${KESTREL_DESKTOP_USER_NETWORK:-}" != 1 ]; then
  mkdir -p "$artifacts"
  export KESTREL_DESKTOP_USER_NETWORK=1
  if [ "$(id -u)" = 0 ]; then
    # Two tests may start at once on a fresh machine: the one that loses the race to create
    # the user finds it made.
    id -u "$user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --shell /usr/sbin/nologin "$user" 2>/dev/null ||
      { sleep 2 && id -u "$user" >/dev/null; }
    chown "$user" "$artifacts"
    exec unshare --net sh "$0" "$artifacts" "$@"
  fi
  # Bringing loopback up takes root inside the namespace; the program then runs as the
  # caller again, in a user namespace nested in it.
  export KESTREL_DESKTOP_USER_ID="$(id -u)" KESTREL_DESKTOP_GROUP_ID="$(id -g)"
  exec unshare --map-root-user --net --mount sh "$0" "$artifacts" "$@"
fi
ip link set lo up
if [ -n "${KESTREL_DESKTOP_USER_ID:-}" ]; then
  # XWayland wants /tmp/.X11-unix owned by root or by its user, which the machine's is not
  # as seen from a user namespace: a fresh one, ours.
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  exec unshare --map-user="$KESTREL_DESKTOP_USER_ID" --map-group="$KESTREL_DESKTOP_GROUP_ID" "$@"
fi
exec setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups -- "$@"
