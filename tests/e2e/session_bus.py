"""Calls on a test desktop's private session bus, and the names of the
StatusNotifierItem protocol that the tray tests speak."""

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Bus:
    """Calls on the desktop's private session bus."""

    def __init__(self, address):
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, service, path, interface, method, args=None, reply="()"):
        result = self.connection.call_sync(
            service, path, interface, method, args, GLib.VariantType(reply),
            Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack()

    def property(self, service, path, interface, name):
        return self.call(service, path, PROPERTIES, "Get",
                         GLib.Variant("(ss)", (interface, name)), "(v)")[0]

    def properties(self, service, path, interface):
        return self.call(service, path, PROPERTIES, "GetAll", GLib.Variant("(s)", (interface,)),
                         "(a{sv})")[0]

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def pid_of(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
