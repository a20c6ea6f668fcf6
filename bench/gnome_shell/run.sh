#!/usr/bin/env bash
# Start-up of tessel to its mapped tab under a headless GNOME Shell with
# Tessel's extension, against the same under headless sway (the layer
# shell), paired rounds in one run.
#   bench/gnome_shell/run.sh [build-dir] [--rounds N] [--against other-build]
#                            [--env NAME=VALUE]...
#   (build-dir defaults to build; --env is given to tessel under both)
# As root (the Shell's private namespace needs it); needs gnome-shell and sway.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/python3 -B "$here/gnome_shell_bench.py" "$@"
