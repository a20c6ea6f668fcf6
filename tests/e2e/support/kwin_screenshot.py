"""Writes KWin's picture of an area of the screen (x y width height) to a
file as raw 32-bit pixels, B G R A in each (KWin's ScreenShot2 interface,
which a KWin started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 answers).
Prints the picture's width and height."""

import os
import sys

from gi.repository import Gio, GLib


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    out = sys.argv[5]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    result, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        GLib.Variant("(iiuua{sv}h)", (x, y, width, height, {}, index)),
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
    # The list holds a copy of the write end: closed, the pipe can end.
    for fd in fds.steal_fds():
        os.close(fd)
    info = result.unpack()[0]
    want = info["stride"] * info["height"]
    data = b""
    while len(data) < want:
        chunk = os.read(read_end, 1 << 16)
        if not chunk:
            break
        data += chunk
    if len(data) < want or info["stride"] != 4 * info["width"]:
        sys.exit(f"short or padded picture: {info}, {len(data)} bytes")
    with open(out, "wb") as f:
        f.write(data)
    print(info["width"], info["height"])


if __name__ == "__main__":
    main()
