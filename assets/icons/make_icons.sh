#!/usr/bin/env bash
# Renders the application icon's PNG sizes from net.kestrelradio.overlay.svg into the
# freedesktop hicolor layout. The PNGs are committed, so the build needs no renderer; run
# this only after changing the SVG (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
name=net.kestrelradio.overlay
for n in 16 24 32 48 64 128 256 512; do
  mkdir -p "hicolor/${n}x${n}/apps"
  rsvg-convert -w "$n" -h "$n" -o "hicolor/${n}x${n}/apps/$name.png" "$name.svg"
done
