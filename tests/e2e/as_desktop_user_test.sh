#!/bin/sh
# as_desktop_user.sh from a folder the test user cannot enter: it stops at once and names the
# folder, instead of letting the test start and fail later without a reason; from a folder
# others may enter, the program runs as that user. Needs root (it makes the user); skipped
# (77) otherwise.
set -u
[ "$(id -u)" = 0 ] || exit 77
launcher=$(dirname "$0")/as_desktop_user.sh
folder=$(mktemp -d)  # 0700, as mktemp makes it
trap 'rm -rf "$folder"' EXIT
cp /usr/bin/id "$folder/program"
status=0

if sh "$launcher" "$folder/artifacts" "$folder/program" -un >"$folder/out" 2>"$folder/err"; then
  echo "FAIL: ran from a folder the user cannot enter" >&2
  status=1
fi
if ! grep -q "cannot enter $folder " "$folder/err"; then
  echo "FAIL: the reason does not name $folder:" >&2
  cat "$folder/err" >&2
  status=1
fi

chmod 755 "$folder"
if ! sh "$launcher" "$folder/artifacts" "$folder/program" -un >"$folder/out" 2>"$folder/err" ||
  [ "$(cat "$folder/out")" != kestrel-desktop-test ]; then
  echo "FAIL: did not run as the desktop user from a folder it may enter:" >&2
  cat "$folder/out" "$folder/err" >&2
  status=1
fi
exit $status
