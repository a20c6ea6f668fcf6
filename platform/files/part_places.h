#pragma once

#include <filesystem>
#include <vector>

namespace tessel::files {

// Where one of Tessel's own parts (a module, the renderer) may be, in the
// order to try: installed, at `installed` relative to the running program;
// then `built`, where the build put it, for the programs and tests in the
// build tree. Either may be null.
std::vector<std::filesystem::path> partPlaces(const char* installed, const char* built);

}  // namespace tessel::files
