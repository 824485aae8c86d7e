#!/bin/sh
# Runs a command in a network namespace of its own (an unprivileged user namespace holds it),
# where only the loopback interface exists: a server there on a fixed port collides with no
# other test and no other program, and nothing inside reaches any other network.
set -eu
if [ "${KESTREL_PRIVATE_NETWORK:-}" != 1 ]; then
  # Root needs no user namespace, and may not make one inside a chroot (the Debian 13 stage).
  if [ "$(id -u)" = 0 ]; then KESTREL_PRIVATE_NETWORK=1 exec unshare --net sh "$0" "$@"; fi
  KESTREL_PRIVATE_NETWORK=1 exec unshare --map-root-user --net sh "$0" "$@"
fi
ip link set lo up
exec "$@"
