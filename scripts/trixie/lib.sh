# shellcheck shell=bash disable=SC2034
# Shared by the Debian 13 (trixie) stage scripts: where the root lives, how it is entered, and
# how each step is timed. Sourced, never run.

# The root is kept between runs on one machine (it costs minutes to make) and outside every
# checkout, so that worktrees and CI clones share it. KESTREL_TRIXIE_ROOT moves it.
TRIXIE_CACHE=${KESTREL_TRIXIE_CACHE:-/var/cache/kestrel-radio}
TRIXIE_ROOT=${KESTREL_TRIXIE_ROOT:-$TRIXIE_CACHE/trixie}
# It is removed and made anew at times: never a path that could hold anything else.
TRIXIE_ROOT=${TRIXIE_ROOT%%/}
case "$TRIXIE_ROOT" in
  *..* | *//*) TRIXIE_ROOT=/ ;;
esac
case "$TRIXIE_ROOT" in
  /?*/?*) ;;
  *)
    echo "[trixie] refusing root folder '$TRIXIE_ROOT': give an absolute path two levels deep at least" >&2
    exit 2
    ;;
esac
# Where the checkout appears inside the root, and the build trees beside it (out of the tree,
# inside the root's own disk so that they are kept with it).
TRIXIE_SRC=/src/kestrel-radio
TRIXIE_BUILD=/var/tmp/kestrel-build

trixie_log() { echo "[trixie] $*" >&2; }

# Runs one step and records how long it took in $TRIXIE_TIMES (one line each: name,
# seconds, exit status), so that every run ends with a table of what it cost.
TRIXIE_TIMES=${TRIXIE_TIMES:-$(mktemp /tmp/kestrel-trixie-times.XXXXXX)}
trixie_timed() {
  local name=$1 start rc
  shift
  trixie_log "== $name"
  start=$SECONDS
  "$@"
  rc=$?
  printf '%-40s %6s s  exit %s\n' "$name" "$((SECONDS - start))" "$rc" >>"$TRIXIE_TIMES"
  return $rc
}
# bounded SECONDS CMD...: runs CMD and kills it when it outlasts SECONDS, so that no step of the
# stage can hang the run. KILL reaches the namespace's first process when CMD is scripts/trixie/run
# (it execs unshare with --kill-child), and every process of the run goes with it.
bounded() {
  local limit=$1 rc
  shift
  timeout -s KILL "$limit" "$@"
  rc=$?
  [ $rc -ne 137 ] || trixie_log "stopped after $limit s: $*"
  return $rc
}
trixie_report() {
  trixie_log "what each step cost:"
  cat "$TRIXIE_TIMES" >&2
}

# Mounts made inside a fresh private mount namespace: nothing reaches the host's mount table,
# and all of it goes away with the namespace. /dev/shm and /run are the root's own, /tmp is
# a fresh tmpfs (stale X sockets and locks of an earlier run would move the next server).
# $1 = the root, $2 = the checkout to show at $TRIXIE_SRC (read-only) or empty.
TRIXIE_MOUNTS='
set -e
R=$1 SRC=$2
mount -t proc proc "$R/proc"
mount --rbind /sys "$R/sys"
mount --make-rslave "$R/sys"
mount --rbind /dev "$R/dev"
mount --make-rslave "$R/dev"
mount -t tmpfs -o mode=1777,size=2g tmpfs "$R/dev/shm"
mount -t tmpfs -o mode=0755,size=256m tmpfs "$R/run"
mkdir -p "$R/run/lock" "$R/run/dbus" "$R/run/user/0"
chmod 1777 "$R/run/lock"; chmod 0700 "$R/run/user/0"
mount -t tmpfs -o mode=1777,size=4g tmpfs "$R/tmp"
cp /etc/resolv.conf "$R/etc/resolv.conf" 2>/dev/null || true
if [ -n "$SRC" ]; then
  mkdir -p "$R/src/kestrel-radio"
  mount --bind "$SRC" "$R/src/kestrel-radio"
  mount -o remount,bind,ro "$R/src/kestrel-radio"
fi
'
