#pragma once

// What the GSettings module hands its loader: one table, found by name. GIO
// (and with it GObject, libmount, libblkid, libselinux) is linked only into
// that module, which is opened only under GNOME.

#include "platform/gnome/gnome_interface.h"

namespace tessel::gnome {

// Raised whenever the table changes; a module of another version is not used.
inline constexpr int kInterfaceModuleVersion = 1;
inline constexpr const char* kInterfaceModuleEntry = "tessel_gnome_interface_module";

struct InterfaceModuleFunctions {
  int version;
  GnomeInterface (*read)();
};

using InterfaceModuleEntry = const InterfaceModuleFunctions* (*)();

}  // namespace tessel::gnome
