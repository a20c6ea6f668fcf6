#include "platform/gnome/gnome_interface.h"

#include <gio/gio.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace tessel::gnome {
namespace {

std::optional<std::string> stringOf(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::optional<std::string> out;
  if (value && *value) out = value;
  g_free(value);
  return out;
}

}  // namespace

GnomeInterface readGnomeInterface() {
  GnomeInterface out;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // Looked up first: GSettings ends the program on a schema it does not know.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
             : nullptr;
  if (!schema) return out;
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

FontDescription parseFontDescription(const std::string& description) {
  // Pango: "FAMILY-LIST [STYLE-OPTIONS] [SIZE]". Tessel sets its own
  // weights and styles, so the words of style go with the rest.
  static constexpr std::array<const char*, 16> kStyleWords = {
      "Normal", "Roman", "Oblique", "Italic", "Thin",      "Light",       "Book",      "Regular",
      "Medium", "Bold",  "Heavy",   "Black",  "Semi-Bold", "Ultra-Light", "Condensed", "Expanded"};
  std::vector<std::string> words;
  std::istringstream in(description);
  for (std::string word; in >> word;) words.push_back(word);
  FontDescription out;
  if (!words.empty()) {
    char* end = nullptr;
    const double size = std::strtod(words.back().c_str(), &end);
    if (end && *end == '\0' && size > 0) {
      out.points = size;
      words.pop_back();
    }
  }
  auto isStyle = [](const std::string& word) {
    for (const char* style : kStyleWords) {
      if (word == style) return true;
    }
    return false;
  };
  while (words.size() > 1 && isStyle(words.back())) words.pop_back();
  for (const std::string& word : words) {
    if (!out.family.empty()) out.family += ' ';
    out.family += word;
  }
  // A family list: the first is the one asked for.
  if (auto comma = out.family.find(','); comma != std::string::npos) out.family.resize(comma);
  return out;
}

}  // namespace tessel::gnome
