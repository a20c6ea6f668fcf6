#!/usr/bin/env bash
# The first opening of a shelf just started, click to the fully drawn card,
# for several builds in the same rounds (the first is the baseline of the
# ratios), once with the click at once and once after the pointer rested on
# the tab, on a private virtual desktop (Xvfb, openbox, tint2):
#   bench/views/first_open.sh [build-dir] [--tessel BIN]... [--rounds N] [--items N] [--hover S]
# Needs tessel_bench_map_probe and tessel_bench_geometry_probe built in build-dir.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 -B "$here/first_open_bench.py" "$@"
