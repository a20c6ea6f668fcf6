#include "platform/gnome/shell_extension_probe.h"

#include <dbus/dbus.h>

namespace tessel::gnome {

// libdbus rather than Qt: Qt's bus connections want the application object,
// and the answer decides which of Qt's platforms that object starts. It is
// the library QtDBus itself runs on, so asking costs no library of its own,
// and it finds the session bus as QtDBus will.
std::optional<bool> shellExtensionRunning() {
  DBusError error;
  dbus_error_init(&error);
  // Private, so that it can be closed: a shared one stays open for the
  // life of the process.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!bus) {
    dbus_error_free(&error);
    return std::nullopt;
  }
  // A bus that goes away is an answer of none, not the end of the program.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  std::optional<bool> running;
  DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "NameHasOwner");
  const char* name = kShellExtensionBusName;
  if (call && dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, &error);
    dbus_bool_t owned = FALSE;
    if (reply &&
        dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID)) {
      running = owned != FALSE;
    }
    if (reply) dbus_message_unref(reply);
  }
  if (call) dbus_message_unref(call);
  dbus_error_free(&error);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return running;
}

}  // namespace tessel::gnome
