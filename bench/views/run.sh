#!/usr/bin/env bash
# The whole program with 0, 1,000 and 10,000 items on a private virtual
# desktop (Xvfb, openbox, tint2), against the empty shelf in the same run:
# start-up to the mapped tab, start-up to the first screenful of a card
# opened at once, a click to the fully drawn open card, the slide's frame
# intervals and resident memory.
#   bench/views/run.sh [build-dir] [--tessel BIN] [--other BIN] [--rounds N]
#                      [--counts 0,1000,10000,100000,300000] [--no-adds] [--no-first]
# (build-dir defaults to build; BIN to build-dir/app/tessel, so that another
# build of the program can be measured with this tree's probes; --other BIN
# is a second one measured in the same rounds, each figure also given as a
# ratio against the first program's of the same round.)
# Needs tessel, tessel_bench_map_probe, tessel_bench_tiles_probe and
# tessel_bench_geometry_probe (built with xcb-damage) in build-dir.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 -B "$here/shelf_bench.py" "$@"
