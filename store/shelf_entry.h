#pragma once

#include <filesystem>

namespace tessel {

// One stored item: its container folder in the store and the stored copy
// inside it. An item is identified by its container alone.
class ShelfEntry {
 public:
  ShelfEntry(std::filesystem::path container, std::filesystem::path file)
      : container_(std::move(container)), file_(std::move(file)) {}

  const std::filesystem::path& container() const { return container_; }
  const std::filesystem::path& file() const { return file_; }

  // Reads the disk on every call; an unreadable item counts as a file.
  bool isFolder() const;

  friend bool operator==(const ShelfEntry&, const ShelfEntry&) = default;

 private:
  std::filesystem::path container_;
  std::filesystem::path file_;
};

}  // namespace tessel
