#!/usr/bin/env bash
# Thumbnails made by the renderer process against the same made in-process:
# 18 photos and one PDF, on as many threads as the shelf's thumbnail pool.
#   bench/render/run.sh [build-dir] [rounds]     (defaults: build, 7)
# The pictures are made under $TESSEL_BENCH_DIR (default /var/tmp).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
bin=$build/bench/render/tessel_render_bench
[ -x "$bin" ] || { echo "run.sh: build tessel_render_bench first ($bin missing)" >&2; exit 1; }
exec "$bin" "${2:-7}"
