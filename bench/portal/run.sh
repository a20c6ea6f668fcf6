#!/usr/bin/env bash
# The document portal's cost to a drag's start (see portal_bench.cpp), on a
# private session bus with Debian's xdg-document-portal, its documents
# mounted in a temporary runtime folder.
#   bench/portal/run.sh [build-dir] [rounds]     (defaults: build, 21)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
bin=$build/bench/portal/tessel_portal_bench
[ -x "$bin" ] || { echo "run.sh: build tessel_portal_bench first ($bin missing)" >&2; exit 1; }
runtime=$(mktemp -d "${TMPDIR:-/tmp}/tessel-portal-bench-XXXXXX")
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
read -r address pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS=$address
cleanup() {
  kill "$pid" 2>/dev/null || true
  sleep 0.5
  fusermount3 -u -z "$runtime/doc" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.StartServiceByName org.freedesktop.portal.Documents 0 >/dev/null
"$bin" "${2:-21}"
