#!/usr/bin/python3
"""A native GTK 3 window for the Wayland end-to-end tests, the way a GTK
file manager offers and takes files.

    gtk_dnd.py source PATH...   drags the files (text/uri-list, copy)
    gtk_dnd.py target FOLDER    takes dropped files and copies them into FOLDER
    gtk_dnd.py kde-target FOLDER  takes a drop as KDE's file manager takes one that
                                carries Ark's promise: the source writes the file

It prints "ready" once the window is mapped, "offered TYPES" when a drag
enters the target, "copied PATH" for each file it copied, "drag-end" when a
drag it started ends (after "drag-failed REASON" when it was not taken),
"extracted FOLDER" or "extract-failed WHY" when a kde-target's source has
answered, "key NAME" for each key pressed in it and "press N" for each
button pressed in it. The window fills what the compositor gives it.
"""

import os
import shutil
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

URI_LIST = Gtk.TargetEntry.new("text/uri-list", 0, 0)
ARK_SERVICE = "application/x-kde-ark-dndextract-service"
ARK_PATH = "application/x-kde-ark-dndextract-path"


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


def kde_target(window, folder):
    """Reads the promise's bus name and object path on the drop, lets the
    drag finish, then asks the source to write the file into `folder`, as
    KDE's drop job does after the drop."""
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drop here (KDE)"))
    targets = [Gtk.TargetEntry.new(ARK_SERVICE, 0, 1), Gtk.TargetEntry.new(ARK_PATH, 0, 2)]
    area.drag_dest_set(0, targets, Gdk.DragAction.COPY)
    promise = {}
    seen = set()

    def motion(_w, ctx, _x, _y, time):
        if id(ctx) not in seen:
            seen.add(id(ctx))
            say("offered", " ".join(str(t) for t in ctx.list_targets()))
        Gdk.drag_status(ctx, Gdk.DragAction.COPY, time)
        return True

    def drop(widget, ctx, _x, _y, time):
        promise.clear()
        widget.drag_get_data(ctx, Gdk.Atom.intern(ARK_SERVICE, False), time)
        return True

    def extract():
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        try:
            bus.call_sync(promise[1], promise[2], "org.kde.ark.DndExtract",
                          "extractSelectedFilesTo", GLib.Variant("(s)", (folder,)), None,
                          Gio.DBusCallFlags.NONE, 30000, None)
            say("extracted", folder)
        except GLib.Error as e:
            say("extract-failed", e.message)
        return False

    def received(widget, ctx, _x, _y, data, info, time):
        promise[info] = bytes(data.get_data()).decode().rstrip("\0")
        if info == 1:
            widget.drag_get_data(ctx, Gdk.Atom.intern(ARK_PATH, False), time)
            return
        ctx.finish(True, False, time)
        GLib.timeout_add(100, extract)

    area.connect("drag-motion", motion)
    area.connect("drag-drop", drop)
    area.connect("drag-data-received", received)
    window.add(area)


def main():
    mode = sys.argv[1]
    window = Gtk.Window(title=f"tessel-gtk-{mode}")
    window.set_default_size(600, 500)
    if mode == "source":
        source(window, sys.argv[2:])
    else:
        {"target": target, "kde-target": kde_target}[mode](window, sys.argv[2])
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
