#include "app/shelf_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Installed, at its place relative to the program; else where the build put
// it, for the program in the build tree.
std::vector<fs::path> modulePlaces() {
  std::vector<fs::path> places;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) places.push_back(program.parent_path() / TESSEL_SHELF_MODULE_INSTALLED);
  places.emplace_back(TESSEL_SHELF_MODULE_BUILT);
  return places;
}

}  // namespace

int runShelfModule(char* program, bool verbose) {
  std::string problem = "not found";
  for (const fs::path& place : modulePlaces()) {
    std::error_code error;
    if (!fs::is_regular_file(place, error)) continue;
    // Never closed: it is the program from here on. Bound lazily, as the
    // program's own libraries are: of its thousands of calls into Qt only
    // those the start makes are looked up before the tab shows.
    void* handle = ::dlopen(place.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      problem = why ? why : "cannot be opened";
      continue;
    }
    auto entry = reinterpret_cast<ShelfModuleEntry>(::dlsym(handle, kShelfModuleEntry));
    if (!entry) {
      problem = place.string() + " has no " + kShelfModuleEntry;
      continue;
    }
    const ShelfStart start{kShelfModuleVersion, program, verbose};
    return entry(&start);
  }
  std::fprintf(stderr, "tessel: cannot load %s: %s\n",
               fs::path(TESSEL_SHELF_MODULE_BUILT).filename().c_str(), problem.c_str());
  return 1;
}

}  // namespace tessel
