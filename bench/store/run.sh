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

# One add against cp -a of the same source, and the durable add against the
# unsynced one and against cp -a followed by sync -f: all land in fresh
# folders of the same file system, each copy deleted (untimed) before the
# next run. The durable add is measured for both schemes the store has; the
# one it uses on this file system is marked.
bench_insert() {  # label, goal of durable against unsynced ("-": none), command, source, cp source
  local label=$1 goal=$2 command=$3 source=$4 cp_source=$5 i who
  local -a order
  local -A took runs
  for ((i = 0; i <= repeats; i++)); do
    # Rotate who goes first, so that none always meets another's leftover
    # write-back.
    order=(none each filesystem cp cpsync)
    order=("${order[@]:i%5}" "${order[@]:0:i%5}")
    for who in "${order[@]}"; do
      case $who in
        cp) took[$who]=$(fresh_then timed cp -a --reflink=auto "$cp_source" "$work/cp/") ;;
        cpsync)
          took[$who]=$(fresh_then timed sh -c 'cp -a --reflink=auto "$1" "$2" && sync -f "$2"' \
            sh "$cp_source" "$work/cp/")
          ;;
        *) took[$who]=$(fresh_then timed "$bin" "$command" "$work/store" "$source" "$who") ;;
      esac
      if ((i > 0)); then runs[$who]+="${took[$who]} "; fi  # run 0 warms them all
    done
  done
  local -A m
  for who in none each filesystem cp cpsync; do
    m[$who]=$(printf '%s\n' ${runs[$who]} | median)
  done
  report "$label, unsynced" "${m[none]}" "cp -a" "${m[cp]}" 1.05
  for who in filesystem each; do
    local shown="$label, durable by $who"
    [ "$who" = "$durability" ] && shown+=" (used)"
    [ "$goal" != - ] && report "$shown" "${m[$who]}" "unsynced add" "${m[none]}" "$goal"
    report "$shown" "${m[$who]}" "cp -a; sync -f" "${m[cpsync]}" 1.0
  done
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

durability=$("$bin" durability "$work")
echo "the store's durability scheme on this file system: $durability"
bench_insert "insert 1GiB file" 1.2 insert "$work/src/big.bin" "$work/src/big.bin"
bench_insert "insert folder of 1000 x 4KiB" - insert "$work/src/folder" "$work/src/folder"
bench_insert "drop of 1000 x 4KiB files" - insert-each "$work/src/folder" "$work/src/folder/."

ours=(); theirs=()
for ((i = 0; i <= repeats; i++)); do
  a=$(timed "$bin" entries "$work/listing")
  b=$(timed find "$work/listing" -mindepth 2 -maxdepth 2)
  if ((i > 0)); then ours+=("$a"); theirs+=("$b"); fi
done
report "entries() of 10000 containers" "$(printf '%s\n' "${ours[@]}" | median)" \
  "find -maxdepth 2" "$(printf '%s\n' "${theirs[@]}" | median)" 1.5
