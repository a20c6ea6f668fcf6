#!/usr/bin/python3
"""A native GTK 3 window for the Wayland end-to-end tests, the way a GTK
file manager offers and takes files.

    gtk_dnd.py source PATH...   drags the files (text/uri-list, copy)
    gtk_dnd.py target FOLDER    takes dropped files and copies them into FOLDER

It prints "ready" once the window is mapped, "offered TYPES" when a drag
enters the target, "copied PATH" for each file it copied, "drag-end" when a
drag it started ends (after "drag-failed REASON" when it was not taken), "key NAME" for each key pressed in it and "press N"
for each button pressed in it. The window fills what the compositor gives it.
"""

import os
import shutil
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST = Gtk.TargetEntry.new("text/uri-list", 0, 0)


def say(*words):
    print(*words, flush=True)


def source(window, paths):
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [URI_LIST], Gdk.DragAction.COPY)
    uris = [GLib.filename_to_uri(os.path.abspath(p), None) for p in paths]
    area.connect("drag-data-get", lambda _w, _ctx, data, _info, _time: data.set_uris(uris))
    area.connect("drag-end", lambda *_: say("drag-end"))
    area.connect("drag-failed", lambda _w, _ctx, result: say("drag-failed", result.value_nick))
    window.add(area)


def target(window, folder):
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drop here"))
    area.drag_dest_set(Gtk.DestDefaults.ALL, [URI_LIST], Gdk.DragAction.COPY)
    seen = set()

    def motion(_w, ctx, _x, _y, _time):
        if id(ctx) not in seen:
            seen.add(id(ctx))
            say("offered", " ".join(str(t) for t in ctx.list_targets()))
        return False

    def received(_w, ctx, _x, _y, data, _info, time):
        for uri in data.get_uris():
            path, _host = GLib.filename_from_uri(uri)
            copy = os.path.join(folder, os.path.basename(path))
            shutil.copyfile(path, copy)
            say("copied", copy)
        ctx.finish(True, False, time)

    area.connect("drag-motion", motion)
    area.connect("drag-data-received", received)
    window.add(area)


def main():
    mode = sys.argv[1]
    window = Gtk.Window(title=f"tessel-gtk-{mode}")
    window.set_default_size(600, 500)
    (source if mode == "source" else target)(window, *([sys.argv[2:]] if mode == "source"
                                                      else sys.argv[2:3]))
    # What reaches the window itself: keys, and clicks that were not the
    # start of a drag.
    window.connect("key-press-event",
                   lambda _w, event: say("key", Gdk.keyval_name(event.keyval)) or False)
    window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
    window.connect("button-press-event", lambda _w, event: say("press", event.button) or False)
    if os.environ.get("TESSEL_GTK_MAXIMIZE") == "1":
        window.maximize()  # where the tests cannot learn where it went
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: say("ready"))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
