/*
 * Reads the interface font and icon theme through GSettings, and hands the reader out in a
 * constant table behind one unmangled, exported function that dlsym can find.
 */
#include "platform/gnome/gnome_interface_module.h"

#include <gio/gio.h>

namespace tessel::gnome {
namespace {

std::optional<std::string> stringOf(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::optional<std::string> out;
  // An empty setting counts as none. The text is copied into `out` before g_free releases GLib's
  // string.
  if (value && *value) out = value;
  g_free(value);
  return out;
}

GnomeInterface readThroughGSettings() {
  GnomeInterface out;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // Looked up first: GSettings ends the program on a schema it does not know.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
             : nullptr;
  if (!schema) return out;
  // Both keys or neither: GSettings also ends the program on a key its schema lacks, so if one is
  // missing both fields stay empty.
  const bool complete = g_settings_schema_has_key(schema, "font-name") &&
                        g_settings_schema_has_key(schema, "icon-theme");
  if (complete) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    out.font = stringOf(settings, "font-name");
    out.iconTheme = stringOf(settings, "icon-theme");
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return out;
}

constexpr InterfaceModuleFunctions kFunctions{kInterfaceModuleVersion, &readThroughGSettings};

}  // namespace
}  // namespace tessel::gnome

extern "C" __attribute__((visibility("default"))) const tessel::gnome::InterfaceModuleFunctions*
tessel_gnome_interface_module() {
  return &tessel::gnome::kFunctions;
}
