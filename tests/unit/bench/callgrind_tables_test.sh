#!/usr/bin/env bash
# scripts/bench's table rows from callgrind dumps, under the script's own `set -euo pipefail`:
# an annotator whose report goes on long after the line the row reads still gives the row, and
# a dump that is missing stops with a reason instead of a silent end.
set -euo pipefail
# shellcheck source=/dev/null
. "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
expect() {  # <what> <got> <wanted>
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n  got:    %s\n  wanted: %s\n' "$1" "$2" "$3" >&2
    status=1
  fi
}

# One callgrind run, two phases dumped: the bare encode and the capture path.
printf 'desc: Trigger: Client Request: opus_encode\nsummary: 1000\n' >"$dir/run.1"
printf 'desc: Trigger: Client Request: capture_path\nsummary: 5000\n' >"$dir/run.2"
# A stand-in annotator: the line the row reads near the top, then far more than a pipe holds.
mkdir "$dir/bin"
cat >"$dir/bin/callgrind_annotate" <<'ANNOTATOR'
#!/bin/sh
echo "Ir"
echo "2,500  ???:VirtualBackend::deliverInput(std::span<float const>) [bench_capture_path]"
echo "2,400  ???:VirtualBackend::deliverInput(std::span<float const>)'2 [bench_capture_path]"
seq 1 300000
ANNOTATOR
chmod +x "$dir/bin/callgrind_annotate"
PATH="$dir/bin:$PATH"

expect "strict row" "$(strict "as the radio transmits" 500 capture_path "$dir/run")" \
  "| as the radio transmits | 500 | 5 | 2 | 3.500 |"
expect "ratio row" "$(ratio "capture" 500 opus_encode capture_path "$dir/run")" \
  "| capture | 500 | 10 | 2 | 5.000 |"
set +e
why=$(ratio "x" 500 opus_encode no_such_phase "$dir/run" 2>&1)
failed=$?
set -e
expect "a missing phase fails" "$failed" 1
expect "the reason" "$why" "no callgrind dump of the phase no_such_phase under $dir/run"
exit $status
