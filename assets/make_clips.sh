#!/usr/bin/env bash
# Makes the radio's two cue clips from nothing: sox synthesises them, lame encodes them
# (MPEG-1 Layer III, 48000 Hz, constant 128 kbit/s, joint stereo, with its Info frame) and
# mid3v2 writes an ID3v2.4 tag. The MP3s are committed, so the build needs none of these
# tools; run this only to remake them (Debian: sox lame python3-mutagen).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# sox in repeatable mode, so the noise is the same on every run.
s() { sox -R -q "$@"; }

# tone <file> <seconds> <hz> <volume>: a soft-edged stereo sine.
tone() {
  s -n -r 48000 -c 2 -b 16 "$1" synth "$2" sine "$3" fade q 0.004 "$2" 0.008 vol "$4"
}
gap() { s -n -r 48000 -c 2 -b 16 "$1" trim 0 "$2"; }

# encode <wav> <mp3> <samples> <title>: cut or pad to exactly <samples> per channel, so that
# lame's 576-sample delay and its padding make the number of MPEG frames wanted.
encode() {
  gap "$tmp/tail.wav" 2
  s "$1" "$tmp/tail.wav" "$tmp/exact.wav" trim 0 "$3s"
  lame --quiet --noreplaygain -q 2 -b 128 --cbr -m j "$tmp/exact.wav" "$2"
  mid3v2 --quiet -t "$4" -a "Kestrel Radio" -A "Kestrel Radio cues" "$2"
}

# radio_transmission: the floor is granted - a rising three-note chirp, then a short breath
# of squelch noise. 32256 samples: 29 audio frames, 0.696 s of frames.
tone "$tmp/t1.wav" 0.055 910 0.45
tone "$tmp/t2.wav" 0.055 1210 0.45
tone "$tmp/t3.wav" 0.09 1610 0.45
gap "$tmp/g1.wav" 0.015
s -n -r 48000 -c 2 -b 16 "$tmp/sq.wav" synth 0.16 pinknoise sinc 400-3400 \
  fade q 0.01 0.16 0.12 vol 0.12
s "$tmp/t1.wav" "$tmp/g1.wav" "$tmp/t2.wav" "$tmp/g1.wav" "$tmp/t3.wav" "$tmp/g1.wav" \
  "$tmp/sq.wav" "$tmp/tx.wav"
encode "$tmp/tx.wav" radio_transmission.mp3 32256 "Transmission"

# panic: an emergency alert - a hi-lo two-tone warble, eight cycles, then a fade.
# 94464 samples: 83 audio frames, 1.992 s of frames.
s -n -r 48000 -c 2 -b 16 "$tmp/hi.wav" synth 0.12 square 1400 vol 0.22 lowpass 3000 \
  fade q 0.003 0.12 0.003
s -n -r 48000 -c 2 -b 16 "$tmp/lo.wav" synth 0.12 square 1000 vol 0.22 lowpass 3000 \
  fade q 0.003 0.12 0.003
parts=()
for _ in 1 2 3 4 5 6 7 8; do parts+=("$tmp/hi.wav" "$tmp/lo.wav"); done
s "${parts[@]}" "$tmp/warble.wav"
s "$tmp/warble.wav" "$tmp/panic.wav" fade q 0 1.92 0.2
encode "$tmp/panic.wav" panic.mp3 94464 "Emergency"
