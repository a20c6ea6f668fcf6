#pragma once

#include <string>
#include <system_error>

namespace tessel {

// A failure as the operating system reported it. It travels upwards
// unchanged; only the controller turns it into words for an alert.
struct PlatformError {
  // An errno value in std::generic_category(); where POSIX has no errno for
  // the failure, a code of a category of ours (TesselErrc, X11's errors).
  std::error_code code;
  std::string path;         // the file the failure is about, may be empty
  std::string description;  // one plain-language sentence naming the file

  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// `value` (an errno) as an error code.
inline std::error_code errnoCode(int value) {
  return {value, std::generic_category()};
}

// Failures that POSIX has no errno for.
enum class TesselErrc {
  // The file is there and could be read, but what it holds is not in a form
  // that can be shown (a damaged image, something that is not a PDF).
  unreadableContent = 1,
};

const std::error_category& tesselCategory();

inline std::error_code make_error_code(TesselErrc code) {
  return {static_cast<int>(code), tesselCategory()};
}

}  // namespace tessel

template <>
struct std::is_error_code_enum<tessel::TesselErrc> : std::true_type {};
