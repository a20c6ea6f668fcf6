/*
 * Builds candidate paths without checking that any exists; the installed one depends on resolving
 * /proc/self/exe, and a failure there drops that one alone.
 */
#include "platform/files/part_places.h"

#include <system_error>

namespace tessel::files {

std::vector<std::filesystem::path> partPlaces(const char* installed, const char* built) {
  std::vector<std::filesystem::path> places;
  if (installed) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) places.push_back(program.parent_path() / installed);
  }
  if (built) places.emplace_back(built);
  return places;
}

}  // namespace tessel::files
