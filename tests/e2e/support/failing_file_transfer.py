#!/usr/bin/python3
"""Owns org.freedesktop.portal.Documents on the session bus and refuses
every FileTransfer call with org.freedesktop.DBus.Error.AccessDenied,
"the test refuses": a document portal that is there but fails. With
--silent it answers no call at all: a portal that hangs.

    failing_file_transfer.py [--silent]"""

import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.FileTransfer">
    <method name="StartTransfer">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="s" name="key" direction="out"/>
    </method>
    <method name="AddFiles">
      <arg type="s" name="key" direction="in"/>
      <arg type="ah" name="fds" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <method name="RetrieveFiles">
      <arg type="s" name="key" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="as" name="files" direction="out"/>
    </method>
    <method name="StopTransfer">
      <arg type="s" name="key" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    silent = "--silent" in sys.argv[1:]
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()
    held = []

    def call(_conn, _sender, _path, _iface, method, _params, invocation):
        print("called", method, flush=True)
        if silent:
            held.append(invocation)  # never answered, never freed
            return
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied",
                                     "the test refuses")

    def acquired(conn, _name):
        print("ready", flush=True)

    def bus_acquired(conn, _name):
        conn.register_object("/org/freedesktop/portal/documents", node.interfaces[0], call,
                             None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Documents",
                     Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired,
                     lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    sys.exit(main())
