#!/usr/bin/python3
"""The tests' hand in a headless GNOME Shell: calls on the test probe
extension (gnome_shell_test@tessel.org), one per line on stdin, answered on
stdout, as tests/wayland/test_input.cpp answers:

    move X Y    down [BUTTON]    up [BUTTON]    key KEYVAL 1|0
    call METHOD [JSON-ARGS]     (answers "ok JSON-RESULT")
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME, PATH, INTERFACE = "org.tessel.ShellTest", "/org/tessel/ShellTest", "org.tessel.ShellTest"
CLUTTER_BUTTONS = {272: 1, 273: 3, 274: 2}  # BTN_LEFT, BTN_RIGHT, BTN_MIDDLE
SIGNATURES = {"Move": "(dd)", "Button": "(ub)", "Key": "(ub)", "Screenshot": "(s)",
              "Activate": "(s)", "TopBarItem": "(s)"}


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(method, args=()):
        signature = SIGNATURES.get(method)
        params = GLib.Variant(signature, tuple(args)) if signature else None
        reply = bus.call_sync(NAME, PATH, INTERFACE, method, params, None,
                              Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else ()

    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split(None, 2)
        try:
            result = ""
            if words[0] == "move":
                call("Move", (float(words[1]), float(words[2])))
            elif words[0] in ("down", "up"):
                # evdev codes, as the other input clients take them; Clutter
                # numbers buttons from 1.
                code = int(words[1]) if len(words) > 1 else 272
                call("Button", (CLUTTER_BUTTONS[code], words[0] == "down"))
            elif words[0] == "key":
                call("Key", (int(words[1]), words[2].strip() == "1"))
            elif words[0] == "call":
                args = json.loads(words[2]) if len(words) > 2 else []
                out = call(words[1], args)
                result = " " + json.dumps(out[0] if out else None)
            else:
                raise ValueError(words[0])
            print("ok" + result, flush=True)
        except (GLib.Error, ValueError, IndexError, KeyError) as e:
            print(f"error {line.strip()}: {e}", flush=True)


if __name__ == "__main__":
    main()
