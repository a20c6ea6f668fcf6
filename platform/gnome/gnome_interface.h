#pragma once

#include <optional>
#include <string>

namespace tessel::gnome {

// What GNOME's own settings say of the interface (org.gnome.desktop.interface),
// the two facts Tessel shows: the interface font and the icon theme. Read
// through GSettings, as GTK reads them, in a module of their own that only
// this call opens (libtessel_gnome_interface.so: GIO is not mapped on other
// desktops); none where the schema is not installed, or the module not found.
struct GnomeInterface {
  std::optional<std::string> font;  // a Pango description, as "Cantarell 11"
  std::optional<std::string> iconTheme;
};

GnomeInterface readGnomeInterface();

// A Pango font description split into the family and the size in points
// (none when it names no size): "Cantarell 11", "Noto Sans Bold 10.5".
struct FontDescription {
  std::string family;
  std::optional<double> points;
};
FontDescription parseFontDescription(const std::string& description);

}  // namespace tessel::gnome
