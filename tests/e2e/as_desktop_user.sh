#!/bin/sh
# Runs a test program as it runs on a user's desktop: as an unprivileged user (sway refuses to
# run as root, so under root as a system user made for the tests) and in a network namespace of
# its own where only loopback exists, so the development server's fixed port collides with no
# other test. $1 names the folder the test keeps its artifacts in: made and given to that user.
set -eu
artifacts=$1
shift
user=kestrel-desktop-test

# The first folder on the way to $1 that $user may not enter; fails when there is none.
first_closed_folder() {
  rest=$(readlink -f "$1") || return 1
  rest=${rest#/}
  at=
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    if [ "$part" = "$rest" ]; then rest=; else rest=${rest#*/}; fi
    at=$at/$part
    [ -d "$at" ] || return 1
    if ! setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups -- \
      /usr/bin/test -x "$at"; then
      echo "$at"
      return 0
    fi
  done
  return 1
}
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
    # The user must reach the programs the test starts (the development server, the radio),
    # which sit beside the test in the build tree, and the scripts beside this one. From a
    # folder it cannot enter (a 0700 home, a mktemp -d folder), the test itself would start
    # and then fail without saying why; say it here.
    for program in "$1" "$0"; do
      if closed=$(first_closed_folder "$program"); then
        echo "as_desktop_user.sh: the desktop tests run as the unprivileged user $user," \
          "who cannot enter $closed ($(stat -c '%A, owner %U' "$closed")), above $program." \
          "Run them from a checkout and build folder that others may enter" \
          "(chmod o+x on $closed and every folder above it), or as an ordinary user." >&2
        exit 1
      fi
    done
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
