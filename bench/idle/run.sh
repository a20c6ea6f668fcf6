#!/usr/bin/env bash
# Idle cost of tessel against an empty Qt tray program, and the frame
# intervals of its slide, measured in the same run on a private virtual
# desktop (Xvfb, openbox, tint2; no compositor unless --compositor).
#   bench/idle/run.sh [build-dir] [--seconds N] [--compositor] [--trace]
# (build-dir defaults to build)
# Needs the targets tessel, tessel_bench_empty_tray and
# tessel_bench_geometry_probe built in build-dir.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 -B "$here/idle_bench.py" "$@"
