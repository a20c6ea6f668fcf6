#include "platform/gnome/shell_extension_probe.h"

#include <gio/gio.h>

namespace tessel::gnome {

// GIO rather than Qt: Qt's bus connections want the application object,
// and the answer decides which of Qt's platforms that object starts.
std::optional<bool> shellExtensionRunning() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kShellExtensionBusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, nullptr);
  std::optional<bool> running;
  if (reply) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    running = owned != FALSE;
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return running;
}

}  // namespace tessel::gnome
