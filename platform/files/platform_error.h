#pragma once

#include <string>

namespace tessel {

// A failure as the operating system reported it. It travels upwards
// unchanged; only the controller turns it into words for an alert.
struct PlatformError {
  std::string domain;  // kPosixDomain (code is an errno) or kFileDomain
  int code = 0;
  std::string path;         // the file the failure is about, may be empty
  std::string description;  // one plain-language sentence naming the file

  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

inline constexpr const char* kPosixDomain = "posix";
inline constexpr const char* kFileDomain = "tessel.file";

// Codes of kFileDomain.
inline constexpr int kFileWriteInvalidFileName = 514;
inline constexpr int kUserCancelled = 3072;

}  // namespace tessel
