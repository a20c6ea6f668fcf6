#!/usr/bin/python3
"""A drop target that takes files as a sandboxed GTK program does: it
accepts only application/vnd.portal.filetransfer, reads the transfer's key
from the drop, and asks the document portal (org.freedesktop.portal.
FileTransfer on the session bus) for the files of that key with
RetrieveFiles. It never sees a URI of the sender's.

    portal_receiver.py [TITLE]

Ctrl+V in its window pastes the same way: the key from the clipboard's
application/vnd.portal.filetransfer ("paste-nothing" without one).

Prints "ready" once its window is mapped, "offered TYPES" when a drag
enters, "key KEY" for the key of a drop or a paste, then "retrieved SIZE SHA256 NAME"
for each file the portal handed over (read from the path it returned), or
"retrieve-failed ERROR". Its window is titled TITLE, "portal receiver"
unless said."""

import hashlib
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

TRANSFER = "application/vnd.portal.filetransfer"


def say(*words):
    print(*words, flush=True)


def retrieve(key):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        reply = bus.call_sync("org.freedesktop.portal.Documents",
                              "/org/freedesktop/portal/documents",
                              "org.freedesktop.portal.FileTransfer", "RetrieveFiles",
                              GLib.Variant("(sa{sv})", (key, {})), GLib.VariantType("(as)"),
                              Gio.DBusCallFlags.NONE, 10000, None)
    except GLib.Error as e:
        say("retrieve-failed", e.message)
        return
    for path in reply.unpack()[0]:
        with open(path, "rb") as f:
            data = f.read()
        say("retrieved", len(data), hashlib.sha256(data).hexdigest(), os.path.basename(path))


def main():
    window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "portal receiver")
    window.set_default_size(400, 300)
    window.connect("destroy", Gtk.main_quit)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drop here"))
    window.add(area)
    area.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new(TRANSFER, 0, 0)],
                       Gdk.DragAction.COPY)
    # Told of drags it cannot take too, to say what they offered.
    area.drag_dest_set_track_motion(True)

    def motion(_widget, context, _x, _y, _time):
        names = sorted(t.name() for t in context.list_targets())
        if names != getattr(motion, "seen", None):
            motion.seen = names
            say("offered", " ".join(names))
        return False

    def received(_widget, context, _x, _y, data, _info, time):
        key = data.get_data().rstrip(b"\0").decode("utf-8", "replace")
        say("key", key)
        retrieve(key)
        Gtk.drag_finish(context, True, False, time)

    def key_pressed(_widget, event):
        control = event.state & Gdk.ModifierType.CONTROL_MASK
        if not control or Gdk.keyval_to_lower(event.keyval) != Gdk.KEY_v:
            return False
        clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        contents = clipboard.wait_for_contents(Gdk.Atom.intern(TRANSFER, False))
        data = contents.get_data() if contents else None
        if not data:
            say("paste-nothing")
            return True
        key = data.rstrip(b"\0").decode("utf-8", "replace")
        say("key", key)
        retrieve(key)
        return True

    window.connect("key-press-event", key_pressed)
    area.connect("drag-motion", motion)
    area.connect("drag-data-received", received)
    window.connect("map-event", lambda *_: say("ready"))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
