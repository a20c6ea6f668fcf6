#!/usr/bin/env bash
# Store benchmarks against their command-line baselines, measured in the same
# run on the same file system, warmed the same way; medians of $REPEATS.
#   bench/store/run.sh [build-dir]     (default: build)
# The work folder is made under $TESSEL_BENCH_DIR (default /var/tmp).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
bin=$build/bench/store/tessel_store_bench
[ -x "$bin" ] || { echo "run.sh: build tessel_store_bench first ($bin missing)" >&2; exit 1; }
repeats=${REPEATS:-5}
work=$(mktemp -d "${TESSEL_BENCH_DIR:-/var/tmp}/tessel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Runs "$@" once and prints the elapsed nanoseconds.
timed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  echo $((t1 - t0))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
report() {  # label, ours, baseline name, baseline, goal
  awk -v l="$1" -v a="$2" -v n="$3" -v b="$4" -v g="$5" \
    'BEGIN { printf "%s: tessel %.3f s, %s %.3f s, ratio %.2f (goal <= %s)\n", l, a / 1e9, n, b / 1e9, a / b, g }'
}

# One insert() against cp -a of the same source; both land in fresh folders
# of the same file system, each copy deleted (untimed) before the next run.
bench_insert() {  # label, source
  local label=$1 source=$2 ours=() theirs=() i a b
  for ((i = 0; i <= repeats; i++)); do
    # Alternate who goes first, so that neither always meets the other's
    # leftover write-back.
    if ((i % 2)); then
      a=$(fresh_then timed "$bin" insert "$work/store" "$source")
      b=$(fresh_then timed cp -a --reflink=auto "$source" "$work/cp/")
    else
      b=$(fresh_then timed cp -a --reflink=auto "$source" "$work/cp/")
      a=$(fresh_then timed "$bin" insert "$work/store" "$source")
    fi
    if ((i > 0)); then ours+=("$a"); theirs+=("$b"); fi  # run 0 warms both
  done
  report "$label" "$(printf '%s\n' "${ours[@]}" | median)" "cp -a" "$(printf '%s\n' "${theirs[@]}" | median)" 1.05
}

# Empty destinations, all earlier writes on disk, then "$@".
fresh_then() {
  rm -rf "$work/store" "$work/cp"
  mkdir -p "$work/store" "$work/cp"
  sync
  "$@"
}

echo "preparing sources in $work"
mkdir -p "$work/src/folder"
head -c $((1 << 30)) /dev/urandom >"$work/src/big.bin"
for i in $(seq 1 1000); do head -c 4096 /dev/urandom >"$work/src/folder/f$i"; done
"$bin" populate "$work/listing" 10000
sync

bench_insert "insert 1GiB file" "$work/src/big.bin"
bench_insert "insert folder of 1000 x 4KiB" "$work/src/folder"

ours=(); theirs=()
for ((i = 0; i <= repeats; i++)); do
  a=$(timed "$bin" entries "$work/listing")
  b=$(timed find "$work/listing" -mindepth 2 -maxdepth 2)
  if ((i > 0)); then ours+=("$a"); theirs+=("$b"); fi
done
report "entries() of 10000 containers" "$(printf '%s\n' "${ours[@]}" | median)" \
  "find -maxdepth 2" "$(printf '%s\n' "${theirs[@]}" | median)" 1.5
