#!/usr/bin/env bash
# The command line, start-up and the copy paths against their baselines, in
# the same run, on a private virtual desktop (Xvfb, openbox, tint2):
#   bench/client/run.sh [build-dir] [--tessel BIN [--export DRIVER]]... [--rounds N]
#                       [--rows client,start,files,export] [--work DIR] [--busy]
# (build-dir defaults to build; several --tessel are measured in the same
# rounds, each --export is the tessel_bench_export built with that program's
# tree.) Needs tessel, tessel_bench_map_probe and bench/client's programs
# built in build-dir.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 -B "$here/client_bench.py" "$@"
