#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace tessel {

// One stored item: its container folder in the store and the stored copy
// inside it. An item is identified by its container alone.
//
// The paths are kept as their bytes: a std::filesystem::path also keeps its
// parsed components, which made a shelf of 10,000 entries hold some 18 MB
// for two paths each. The accessors build the path when asked.
class ShelfEntry {
 public:
  ShelfEntry(const std::filesystem::path& container, const std::filesystem::path& file)
      : container_(container.native()), file_(file.native()) {}
  // The same from the paths' bytes, which a listing of thousands has at hand.
  static ShelfEntry fromBytes(std::string container, std::string file) {
    ShelfEntry entry;
    entry.container_ = std::move(container);
    entry.file_ = std::move(file);
    return entry;
  }

  std::filesystem::path container() const { return container_; }
  std::filesystem::path file() const { return file_; }
  // The same, as the bytes of the paths, without building a path.
  const std::string& containerBytes() const { return container_; }
  const std::string& fileBytes() const { return file_; }

  // Reads the disk on every call; an unreadable item counts as a file.
  bool isFolder() const;

  friend bool operator==(const ShelfEntry&, const ShelfEntry&) = default;

 private:
  ShelfEntry() = default;

  std::string container_;
  std::string file_;
};

}  // namespace tessel
