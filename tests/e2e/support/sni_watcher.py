"""A stand-in StatusNotifierItem host for the end-to-end tests.

Owns org.kde.StatusNotifierWatcher on the session bus, says a host is
registered, and keeps the list of items that register, the way a panel's
tray (xfce4-panel, Plasma) does. The test reads the list through the
watcher's own properties. It draws no panel, but it can draw an item's menu
the way such a host does (a GTK menu at the pointer, built from the items
the item exports over com.canonical.dbusmenu, reporting a choice with an
Event call), so that a test can choose from it with real clicks: ask for it
with ShowMenu on org.tessel.TestHost and read where its rows are with
MenuRows. Runs until SIGTERM.
"""

import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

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


TEST_HOST = "org.tessel.TestHost"
TEST_HOST_PATH = "/TestHost"
TEST_HOST_INTERFACE = """
<node>
  <interface name="org.tessel.TestHost">
    <method name="ShowMenu">
      <arg name="item" type="s" direction="in"/>
    </method>
    <method name="MenuRows">
      <arg name="rows" type="a(siiii)" direction="out"/>
    </method>
  </interface>
</node>
"""
DBUSMENU = "com.canonical.dbusmenu"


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


class MenuHost:
    """Draws an item's menu as a panel's tray does."""

    def __init__(self, bus):
        self.bus = bus
        self.menu = None

    def call(self, _bus, _sender, _path, _interface, method, params, invocation):
        if method == "ShowMenu":
            (item,) = params.unpack()
            try:
                self.show(item)
            except GLib.Error as e:
                invocation.return_dbus_error("org.tessel.TestHost.Failed", e.message)
                return
            invocation.return_value(None)
        elif method == "MenuRows":
            invocation.return_value(GLib.Variant("(a(siiii))", (self.rows(),)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def item_call(self, service, path, interface, method, args, reply):
        return self.bus.call_sync(service, path, interface, method, args,
                                  GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000,
                                  None).unpack()

    def show(self, item):
        service, slash, path = item.partition("/")
        (menu_path,) = self.item_call(service, slash + path, "org.freedesktop.DBus.Properties",
                                      "Get", GLib.Variant("(ss)", ("org.kde.StatusNotifierItem",
                                                                   "Menu")), "(v)")
        self.item_call(service, menu_path, DBUSMENU, "AboutToShow", GLib.Variant("(i)", (0,)),
                       "(b)")
        _revision, (_root, _props, children) = self.item_call(
            service, menu_path, DBUSMENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
            "(u(ia{sv}av))")
        if self.menu is not None:
            self.menu.destroy()
        self.menu = Gtk.Menu()
        for item_id, props, _grandchildren in children:
            if props.get("type") == "separator":
                row = Gtk.SeparatorMenuItem()
            else:
                row = Gtk.MenuItem.new_with_label(props.get("label", ""))
                row.set_sensitive(props.get("enabled", True))
                row.connect("activate", self.chosen, service, menu_path, item_id)
            self.menu.append(row)
        self.menu.show_all()
        self.menu.popup(None, None, None, None, 0, Gtk.get_current_event_time())
        log("menu shown for", item)

    def chosen(self, _row, service, menu_path, item_id):
        log("chosen", item_id)
        # As a host does: the choice goes to the item after the click.
        self.bus.call(service, menu_path, DBUSMENU, "Event",
                      GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)),
                      None, Gio.DBusCallFlags.NONE, 5000, None, None)

    def rows(self):
        """Each row of the open menu as (label, x, y, width, height) on the
        screen, a separator with an empty label; none while it is not shown."""
        if self.menu is None or not self.menu.get_mapped():
            return []
        toplevel = self.menu.get_toplevel()
        # (result, x, y): the result carries nothing.
        origin_x, origin_y = toplevel.get_window().get_origin()[-2:]
        rows = []
        for row in self.menu.get_children():
            where = row.translate_coordinates(toplevel, 0, 0)
            if where is None:
                return []
            box = row.get_allocation()
            label = row.get_label() if isinstance(row, Gtk.MenuItem) and \
                not isinstance(row, Gtk.SeparatorMenuItem) else ""
            rows.append((label or "", origin_x + where[0], origin_y + where[1], box.width,
                         box.height))
        return rows


def main():
    Gtk.init([])
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(bus)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object(WATCHER_PATH, info, watcher.call, watcher.get, None)
    host = MenuHost(bus)
    host_info = Gio.DBusNodeInfo.new_for_xml(TEST_HOST_INTERFACE).interfaces[0]
    bus.register_object(TEST_HOST_PATH, host_info, host.call, None, None)
    Gio.bus_own_name_on_connection(bus, TEST_HOST, Gio.BusNameOwnerFlags.NONE, None, None)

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
