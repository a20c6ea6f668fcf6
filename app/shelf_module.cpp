#include "app/shelf_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/part_places.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

}  // namespace

int runShelfModule(char* program, bool verbose) {
  std::string problem = "not found";
  for (const fs::path& place :
       files::partPlaces(TESSEL_SHELF_MODULE_INSTALLED, TESSEL_SHELF_MODULE_BUILT)) {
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
