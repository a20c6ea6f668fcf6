#!/usr/bin/env bash
# Idle resident memory of tessel (empty store, tab closed) against an empty
# Qt tray program, paired, n rounds; --detail shows where the difference lies.
#   bench/idle/memory.sh [build-dir] [--tessel PROGRAM]... [--rounds N] [--detail]
# Needs tessel and tessel_bench_empty_tray built in build-dir.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 -B "$here/memory_bench.py" "$@"
