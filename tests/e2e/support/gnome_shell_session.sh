#!/bin/sh
# Runs GNOME Shell headless as an unprivileged user in a mount namespace of
# its own (start it with `unshare -m --propagation private`, as root): there
# /run/systemd is empty, so the Shell uses its own stand-in for the login
# manager instead of the machine's logind, and /run/dbus holds a system bus
# of its own. The system bus goes when the Shell does.
#   gnome_shell_session.sh UID GID gnome-shell ARGS...
set -eu
uid=$1 gid=$2
shift 2
mount -t tmpfs -o mode=0755 tmpfs /run/systemd
mkdir -p /run/dbus
mount -t tmpfs -o mode=0755 tmpfs /run/dbus
dbus-daemon --system --nofork --nopidfile &
system_bus=$!
trap 'kill $system_bus 2>/dev/null; kill "$shell" 2>/dev/null' TERM INT
trap 'kill $system_bus 2>/dev/null' EXIT
setpriv --reuid="$uid" --regid="$gid" --clear-groups --pdeathsig=SIGKILL -- "$@" &
shell=$!
wait "$shell" || status=$?
wait "$shell" 2>/dev/null || true
exit "${status:-0}"
