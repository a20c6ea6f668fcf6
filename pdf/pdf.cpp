/*
 * Looks for a shared library that holds the PDF code, loads it with dlopen and forwards the public
 * calls to the function table it returns. The first call to reach module() runs the search; its
 * result, a table or null, is kept for the life of the process, so a failed search is not
 * repeated. Without a table, pageSizes and renderPage set Error::unavailable and return an empty
 * value.
 */
#include "pdf/pdf.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "pdf/pdf_module.h"
#include "platform/files/part_places.h"

namespace tessel::pdf {
namespace {

namespace fs = std::filesystem;

// Where the module may be: installed beside the program that opens it (the
// renderer); else where the build put it.
std::vector<fs::path> modulePlaces() {
#ifdef TESSEL_PDF_MODULE_INSTALLED
  const char* installed = TESSEL_PDF_MODULE_INSTALLED;
#else
  const char* installed = nullptr;
#endif
#ifdef TESSEL_PDF_MODULE_BUILT
  const char* built = TESSEL_PDF_MODULE_BUILT;
#else
  const char* built = nullptr;
#endif
  return files::partPlaces(installed, built);
}

const ModuleFunctions* loadModule() {
  for (const fs::path& place : modulePlaces()) {
    std::error_code error;
    // With an error_code the check does not throw: a place that cannot be examined is skipped like
    // a missing one.
    if (!fs::is_regular_file(place, error)) continue;
    // Never closed: Qt's libraries do not expect to be unloaded.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntry));
    const ModuleFunctions* functions = entry ? entry() : nullptr;
    // The version is compared before either function pointer is used, since a table of another
    // version may be laid out differently; on a mismatch the next place is tried.
    if (functions && functions->version == kModuleVersion) return functions;
  }
  return nullptr;
}

const ModuleFunctions* module() {
  static std::once_flag once;
  static const ModuleFunctions* functions = nullptr;
  // Threads that arrive during the first load wait here until it ends, then read the same pointer.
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
