#include "pdf/pdf.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "pdf/pdf_module.h"

namespace tessel::pdf {
namespace {

namespace fs = std::filesystem;

// Where the module may be: installed, at its place relative to the program
// (the renderer, installed beside it); else where the build put it, for the
// programs and tests in the build tree.
std::vector<fs::path> modulePlaces() {
  std::vector<fs::path> places;
#ifdef TESSEL_PDF_MODULE_INSTALLED
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) places.push_back(program.parent_path() / TESSEL_PDF_MODULE_INSTALLED);
#endif
#ifdef TESSEL_PDF_MODULE_BUILT
  places.emplace_back(TESSEL_PDF_MODULE_BUILT);
#endif
  return places;
}

const ModuleFunctions* loadModule() {
  for (const fs::path& place : modulePlaces()) {
    std::error_code error;
    if (!fs::is_regular_file(place, error)) continue;
    // Never closed: Qt's libraries do not expect to be unloaded.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntry));
    const ModuleFunctions* functions = entry ? entry() : nullptr;
    if (functions && functions->version == kModuleVersion) return functions;
  }
  return nullptr;
}

const ModuleFunctions* module() {
  static std::once_flag once;
  static const ModuleFunctions* functions = nullptr;
  std::call_once(once, [] { functions = loadModule(); });
  return functions;
}

}  // namespace

bool available() {
  return module() != nullptr;
}

QList<QSizeF> pageSizes(const QString& path, Error* error) {
  const ModuleFunctions* functions = module();
  if (!functions) {
    *error = Error::unavailable;
    return {};
  }
  return functions->pageSizes(path, error);
}

QImage renderPage(const QString& path, int page, QSize maxPixels, Error* error) {
  const ModuleFunctions* functions = module();
  if (!functions) {
    *error = Error::unavailable;
    return {};
  }
  return functions->renderPage(path, page, maxPixels, error);
}

}  // namespace tessel::pdf
