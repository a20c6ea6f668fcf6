#pragma once

#include <filesystem>
#include <vector>

#include "platform/files/result.h"
#include "store/shelf_entry.h"

namespace tessel {

// The store: a folder of container folders, the whole truth of the shelf.
// A small value, copied into every job that works on it.
class ShelfStorage {
 public:
  explicit ShelfStorage(std::filesystem::path directory) : directory_(std::move(directory)) {}

  // "$XDG_DATA_HOME/Tessel/Items" ($HOME/.local/share when unset). Nothing is
  // created here.
  static ShelfStorage standard();

  const std::filesystem::path& directory() const { return directory_; }

  // Every item, oldest first. Creates the store folder when missing.
  Result<std::vector<ShelfEntry>> entries() const;

  // Copies a dropped file or folder into a new container.
  Result<ShelfEntry> insert(const std::filesystem::path& source) const;

  // Deletes the entry's whole container.
  Status remove(const ShelfEntry& entry) const;

  // Copies a stored item to `destination` under a hidden name next to it,
  // then publishes it by a rename that never replaces.
  static Status copyForExport(const std::filesystem::path& source,
                              const std::filesystem::path& destination);

 private:
  std::filesystem::path directory_;
};

}  // namespace tessel
