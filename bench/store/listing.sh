#!/usr/bin/env bash
# The store's listing at 0, 10,000, 100,000 and 300,000 items: the time of
# list() against `find -mindepth 2 -maxdepth 2` of the same store in the
# same round (paired; min/median/max of the rounds' ratios), the heap
# bytes the listing's result holds per item, and the time until the first
# screenful is read: the store's names and the first part of the listing in
# parts (a build without it has its first screenful when list() is done).
#   bench/store/listing.sh [build-dir [other-build-dir]]
# With a second build tree its tessel_store_bench is measured in the same
# rounds, for a before/after comparison.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
builds=("${1:-$here/build}")
[ $# -ge 2 ] && builds+=("$2")
rounds=${ROUNDS:-5}
counts=(${COUNTS:-0 10000 100000 300000})
for b in "${builds[@]}"; do
  [ -x "$b/bench/store/tessel_store_bench" ] || { echo "listing.sh: $b/bench/store/tessel_store_bench missing" >&2; exit 1; }
done
work=$(mktemp -d "${TESSEL_BENCH_DIR:-/var/tmp}/tessel-listing.XXXXXX")
trap 'rm -rf "$work"' EXIT
for n in "${counts[@]}"; do "${builds[0]}/bench/store/tessel_store_bench" populate "$work/s$n" "$n"; done
sync
now() { date +%s%N; }
declare -A out
for ((r = 0; r <= rounds; r++)); do  # round 0 warms the caches
  for n in "${counts[@]}"; do
    t0=$(now); find "$work/s$n" -mindepth 2 -maxdepth 2 >/dev/null; t1=$(now)
    ((r > 0)) && out[find,$n]+="$(((t1 - t0) / 1000)) "
    for k in "${!builds[@]}"; do
      read -r count ms heap < <("${builds[$k]}/bench/store/tessel_store_bench" list "$work/s$n")
      [ "$count" = "$n" ] || { echo "listing.sh: listed $count of $n" >&2; exit 1; }
      first=$ms
      if read -r _ f < <("${builds[$k]}/bench/store/tessel_store_bench" first "$work/s$n" 2>/dev/null); then
        first=$f
      fi
      ((r > 0)) && out[$k,$n]+="$ms:$heap:$first "
    done
  done
done
python3 - "$rounds" "${#builds[@]}" "${builds[@]}" <<PY
import statistics, sys
rounds, nb = int(sys.argv[1]), int(sys.argv[2]); builds = sys.argv[3:3 + nb]
data = {$(for key in "${!out[@]}"; do printf '"%s": "%s",' "$key" "${out[$key]}"; done)}
def mmm(v): return f"{min(v):.2f}/{statistics.median(v):.2f}/{max(v):.2f}"
for k, b in enumerate(builds):
    print(f"{b}:")
    for n in [int(c) for c in "${counts[*]}".split()]:
        find = [int(x) / 1000 for x in data[f"find,{n}"].split()]
        runs = [tuple(map(float, x.split(":"))) for x in data[f"{k},{n}"].split()]
        ms = [m for m, _, _ in runs]
        first = [f for _, _, f in runs]
        ratios = [m / f for m, f in zip(ms, find) if f > 0]
        heap = statistics.median(h for _, h, _ in runs)
        per = f", {heap / n:.0f} heap bytes per item" if n else ""
        print(f"  {n:6d} items: list() {mmm(ms)} ms, find {mmm(find)} ms, "
              f"ratio {mmm(ratios)}x{per}")
        print(f"                first screenful read {mmm(first)} ms")
        if k > 0:
            paired = [f / b for f, b in zip(first, [x for _, _, x in
                      [tuple(map(float, y.split(":"))) for y in data[f"0,{n}"].split()]]) if b > 0]
            print(f"                first screenful against {builds[0]}: {mmm(paired)}x")
PY
