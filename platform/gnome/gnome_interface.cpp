#include "platform/gnome/gnome_interface.h"

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/files/part_places.h"
#include "platform/gnome/gnome_interface_module.h"

namespace tessel::gnome {
namespace {

namespace fs = std::filesystem;

const InterfaceModuleFunctions* loadModule() {
  for (const fs::path& place : files::partPlaces(TESSEL_GNOME_INTERFACE_MODULE_INSTALLED,
                                                 TESSEL_GNOME_INTERFACE_MODULE_BUILT)) {
    std::error_code error;
    if (!fs::is_regular_file(place, error)) continue;
    // Never closed: GLib's types cannot be unloaded.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    auto entry = reinterpret_cast<InterfaceModuleEntry>(::dlsym(handle, kInterfaceModuleEntry));
    const InterfaceModuleFunctions* functions = entry ? entry() : nullptr;
    if (functions && functions->version == kInterfaceModuleVersion) return functions;
  }
  return nullptr;
}

}  // namespace

GnomeInterface readGnomeInterface() {
  static const InterfaceModuleFunctions* const functions = loadModule();
  // Without the module, as without the schema: nothing to show.
  return functions ? functions->read() : GnomeInterface{};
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
