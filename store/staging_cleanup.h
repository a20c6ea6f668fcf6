#pragma once

#include <filesystem>

#include "platform/files/files.h"

namespace tessel {

// Deletes a staging name on every way out of the scope that made it. After
// a successful publish nothing is left under that name and the attempt fails
// quietly; its error never matters.
class StagingCleanup {
 public:
  explicit StagingCleanup(std::filesystem::path path) : path_(std::move(path)) {}
  StagingCleanup(const StagingCleanup&) = delete;
  StagingCleanup& operator=(const StagingCleanup&) = delete;
  ~StagingCleanup() { (void)files::removeItem(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace tessel
