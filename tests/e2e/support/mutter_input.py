#!/usr/bin/python3
"""A pointer for the end-to-end tests on headless mutter, which has no input
devices: a session of mutter's own remote-desktop D-Bus API, the one GNOME's
remote desktop uses. Commands and answers as tests/wayland/test_input.cpp:

    move X Y    down [BUTTON]    up [BUTTON]

Absolute motion needs a screen-cast stream (PipeWire), so the pointer moves
relatively: first far to the top left, where it stops at the corner, then
from the position it was last sent to.
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, interface, method, args=None):
        return bus.call_sync(SERVICE, path, interface, method, args, None,
                             Gio.DBusCallFlags.NONE, 5000, None)

    path = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
    call(path, SESSION, "Start")
    position = [0.0, 0.0]

    def relative(dx, dy):
        call(path, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))

    relative(-100000.0, -100000.0)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        try:
            if words[0] == "move":
                x, y = float(words[1]), float(words[2])
                relative(x - position[0], y - position[1])
                position[:] = [x, y]
            elif words[0] in ("down", "up"):
                button = int(words[1]) if len(words) > 1 else 272  # BTN_LEFT
                call(path, SESSION, "NotifyPointerButton",
                     GLib.Variant("(ib)", (button, words[0] == "down")))
            else:
                raise ValueError(words[0])
            # The calls return once mutter has queued the event; a ping
            # behind them returns once it has dispatched them.
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.Peer", "Ping", None, None,
                          Gio.DBusCallFlags.NONE, 5000, None)
            print("ok", flush=True)
        except (GLib.Error, ValueError, IndexError) as e:
            print(f"error {line.strip()}: {e}", flush=True)


if __name__ == "__main__":
    main()
