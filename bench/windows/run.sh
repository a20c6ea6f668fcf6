#!/usr/bin/env bash
# The preview window's folder listing of many entries against a QListWidget
# of as many plain text items, both measured offscreen in the same run.
#   bench/windows/run.sh [build-dir] [entries] [rounds]
# (build-dir defaults to build; entries to 5000; rounds to 9)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
bin=$build/bench/windows/tessel_windows_bench
[ -x "$bin" ] || { echo "run.sh: build tessel_windows_bench first ($bin missing)" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen exec "$bin" "${2:-5000}" "${3:-9}"
