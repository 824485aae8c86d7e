# The table rows scripts/bench makes from callgrind's dumps (sourced by it; bash). Every
# program's whole output is read: a reader that stops at its first match would end the writer
# with SIGPIPE, which `set -o pipefail` turns into the end of the script. Each function fails
# with a reason on standard error, whether or not the caller runs under `set -e`.
# shellcheck shell=bash

# The dump file of the callgrind run with output prefix $1 whose phase is named $2.
dump_of() {
  local file
  for file in "$1".*; do
    if [ -f "$file" ] && grep -q "^desc: Trigger: Client Request: $2\$" "$file"; then
      printf '%s\n' "$file"
      return 0
    fi
  done
  echo "no callgrind dump of the phase $2 under $1" >&2
  return 1
}

# Instructions collected in the phase $2 of the callgrind run with output prefix $1.
phase() {
  local file count
  file=$(dump_of "$1" "$2") || return 1
  count=$(awk '/^summary:/ { print $2 }' "$file")
  if [ -z "$count" ]; then
    echo "no summary in $file" >&2
    return 1
  fi
  printf '%s\n' "${count%%$'\n'*}"
}

# ratio <name> <frames> <base phase> <path phase> <prefix>
ratio() {
  local base path
  base=$(phase "$5" "$3") || return 1
  path=$(phase "$5" "$4") || return 1
  awk -v n="$1" -v f="$2" -v b="$base" -v p="$path" 'BEGIN {
    printf "| %s | %d | %.0f | %.0f | %.3f |\n", n, f, p / f, b / f, p / b }'
}

# strict <name> <frames> <path phase> <prefix>: the path with its encode counted at the bare
# opus_encode's cost, whatever mode Opus picked for the processed signal: the processing and
# framing (all of VirtualBackend::deliverInput, inclusive) plus the bare encode, over the encode.
strict() {
  local base dump annotated proc
  base=$(phase "$4" opus_encode) || return 1
  dump=$(dump_of "$4" "$3") || return 1
  annotated=$(callgrind_annotate --inclusive=yes "$dump") || return 1
  proc=$(awk '/VirtualBackend::deliverInput/ && !found { gsub(",", "", $1); print $1; found = 1 }' \
    <<<"$annotated")
  if [ -z "$proc" ]; then
    echo "no VirtualBackend::deliverInput in callgrind_annotate's report of $dump" >&2
    return 1
  fi
  awk -v n="$1" -v f="$2" -v b="$base" -v p="$proc" 'BEGIN {
    printf "| %s | %d | %.0f | %.0f | %.3f |\n", n, f, p / f, b / f, (p + b) / b }'
}
