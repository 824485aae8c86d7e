#!/usr/bin/env bash
# The package's own check, on what scripts/package left in build/package (or
# $KESTREL_PACKAGE_DIR, as scripts/package takes it): the distribution-flag
# build was clean, the .deb holds exactly the user's install with computed dependencies and no
# lintian errors, its desktop entry and metainfo validate, the binary carries the hardening
# Debian asked for, and the overlay started from the unpacked package maps its window.
# Unpacks with dpkg-deb -x rather than installing, so the machine running it is left as it was.
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${KESTREL_PACKAGE_DIR:-build/package}
debs=("$build"/kestrel-radio_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check_package: expected one kestrel-radio_*.deb in $build (run scripts/package)" >&2
  exit 1
fi
deb=${debs[0]}
app_id=net.kestrelradio.overlay
status=0
fail() {
  echo "check_package: FAIL: $*" >&2
  status=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== compiler output of the Release build with Debian's flags"
if grep -E '(warning|error):' "$build/build.log"; then
  fail "the distribution-flag build printed the diagnostics above"
fi

echo "== package name, control fields, contents"
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "kestrel-radio_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "section $(dpkg-deb -f "$deb" Section)"
depends=$(dpkg-deb -f "$deb" Depends)
# Computed from the binary: the libraries it links and a version floor for each. Debian 13 renamed
# some for 64-bit time (libqt6core6t64).
for lib in libqt6core6 libqt6widgets6 libopus0 libportaudio2 libc6; do
  grep -Eq "(^|, )$lib(t64)?( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q qt6-qpa-plugins <<<"$depends" || fail "Depends lacks the X11 platform plugin: $depends"

expected="./usr/bin/kestrel-radio
./usr/share/applications/$app_id.desktop
./usr/share/doc/kestrel-radio/changelog.gz
./usr/share/doc/kestrel-radio/copyright
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/man/man1/kestrel-radio.1.gz
./usr/share/metainfo/$app_id.metainfo.xml"
for size in 16 24 32 48 64 128 256 512; do
  expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if ! diff <(sort <<<"$expected") <(echo "$actual"); then
  fail "the package's files differ from the install above (< expected, > packaged)"
fi

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

echo "== desktop entry, metainfo, icon"
dpkg-deb -x "$deb" "$work/root"
share=$work/root/usr/share
desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop entry"
# No homepage is published yet (README.md). AppStream 1.0 (Debian 13) warns of its absence,
# which fails validation; 0.16 (Debian 12) has no such check and refuses to hear of its tag.
appstream_overrides=()
appstream=$(appstreamcli --version | grep -o '[0-9][0-9.]*' | head -1)
if dpkg --compare-versions "$appstream" ge 1.0; then
  appstream_overrides=(--override=url-homepage-missing=info)
fi
appstreamcli validate --no-net "${appstream_overrides[@]}" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "metainfo"
grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "desktop entry's icon"
grep -qx "Exec=kestrel-radio" "$share/applications/$app_id.desktop" || fail "desktop entry's command"
newest=$(grep -o '<release version="[^"]*"' "$share/metainfo/$app_id.metainfo.xml" | head -1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "metainfo's newest release is $newest, the package is $version"
logged=$(dpkg-parsechangelog -l "$share/doc/kestrel-radio/changelog.gz" -S Version)
[ "$logged" = "$version" ] || fail "changelog's newest entry is $logged, the package is $version"

echo "== hardening of the binary"
bin=$work/root/usr/bin/kestrel-radio
# Read once into variables: grep -q ending a pipe early would fail it under pipefail.
header=$(readelf -hW "$bin") segments=$(readelf -lW "$bin") dynamic=$(readelf -dW "$bin")
symbols=$(readelf --dyn-syms -W "$bin")
grep -q 'Type:.*DYN' <<<"$header" || fail "not position-independent (PIE)"
grep -q GNU_RELRO <<<"$segments" || fail "no RELRO segment"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "not linked with -z now"
grep -Eq 'RPATH|RUNPATH' <<<"$dynamic" && fail "carries a run path"
grep -q __stack_chk_fail <<<"$symbols" || fail "no stack protector"
grep -q '__[a-z_]*_chk@' <<<"$symbols" || fail "no fortified calls (_FORTIFY_SOURCE)"

echo "== the unpacked overlay maps its window"
# Its own X server, as every gui test has; one that never resets between the launcher's clients.
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
  bash tests/package/launch_overlay.sh "$bin" "$work" ||
  fail "no viewable \"Kestrel Radio\" window within 30 s"
if [ $status -ne 0 ] && [ -s "$work/app.log" ]; then
  echo "-- the overlay's output:" >&2
  cat "$work/app.log" >&2
fi

if [ $status -eq 0 ]; then echo "== package check passed: $deb"; else echo "== package check FAILED"; fi
exit $status
