"""A stand-in StatusNotifierItem host for the end-to-end tests.

Owns org.kde.StatusNotifierWatcher on the session bus, says a host is
registered, and keeps the list of items that register, the way a panel's
tray (xfce4-panel, Plasma) does; it draws nothing. The test reads the list
through the watcher's own properties. Runs until SIGTERM.
"""

import signal
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


def log(*parts):
    print("sni_watcher:", *parts, file=sys.stderr, flush=True)


class Watcher:
    def __init__(self, bus):
        self.bus = bus
        self.items = []      # "service/path", in the order they registered
        self.watches = {}    # item -> name watch id

    def call(self, _bus, sender, _path, _interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (arg,) = params.unpack()
            # An item names its bus service, or only its path on the caller's.
            service, path = (sender, arg) if arg.startswith("/") else (arg, ITEM_PATH)
            item = service + path
            log("register", item, "from", sender)
            if item not in self.items:
                self.items.append(item)
                self.watches[item] = Gio.bus_watch_name_on_connection(
                    self.bus, service, Gio.BusNameWatcherFlags.NONE, None,
                    lambda *_a, item=item: self.vanished(item))
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def vanished(self, item):
        if item in self.items:
            log("gone", item)
            self.items.remove(item)
            Gio.bus_unwatch_name(self.watches.pop(item))
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))

    def get(self, _bus, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def emit(self, signal_name, params):
        self.bus.emit_signal(None, WATCHER_PATH, WATCHER, signal_name, params)


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(bus)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object(WATCHER_PATH, info, watcher.call, watcher.get, None)

    def acquired(*_args):
        log("owns", WATCHER)
        watcher.emit("StatusNotifierHostRegistered", None)

    def lost(*_args):
        log("could not own", WATCHER)
        loop.quit()
        sys.exit(1)

    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
