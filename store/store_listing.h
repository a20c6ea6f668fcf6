#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/platform_error.h"
#include "platform/files/result.h"
#include "store/shelf_entries.h"

namespace tessel {

// What the store holds, as far as it can be read.
struct ShelfListing {
  ShelfEntries entries;
  // One failure for each container that could not be read, oldest first.
  std::vector<PlatformError> unreadable;
};

// The store's listing taken in steps: the names of its containers first (one
// read of the store folder, no container opened), sorted as the shelf shows
// them, oldest first; then the containers read in that order, a part at a
// time, each part the entries and failures that list() would have for those
// names. So what the top of the card shows can be read first, and the rest
// after, while the shelf already shows it.
//
// A container that is gone by the time its part is read (another program,
// or the shelf itself, deleted it) is simply not there. One that comes after
// the names were read is not in the listing: following such changes is the
// store watch's job. Moved between threads, used by one at a time.
class StoreListing {
 public:
  // The first part: the card's first screenful. Two columns of 104-pixel
  // rows on a screen 8,640 pixels tall show 174 tiles with their margin;
  // this covers that and more, and costs about a millisecond to read.
  static constexpr std::size_t kFirstPart = 256;
  // The parts after it: large enough that the parts' own costs (a hand-over
  // to the shelf, a few threads) are small against reading them.
  static constexpr std::size_t kPart = 16384;

  // Reads the names of the store folder `directory`, which must exist. Where
  // the folder cannot be read by name, it is listed whole through the file
  // layer, which describes the failure.
  static Result<StoreListing> open(const std::filesystem::path& directory);

  // A listing made before, handed out whole by the first read().
  explicit StoreListing(ShelfListing whole);

  StoreListing(StoreListing&& other) noexcept;
  StoreListing& operator=(StoreListing&& other) noexcept;
  StoreListing(const StoreListing&) = delete;
  StoreListing& operator=(const StoreListing&) = delete;
  ~StoreListing();

  // Whether every container named has been read (and handed out).
  bool atEnd() const;
  // How many containers are named and not yet handed out.
  std::size_t left() const;

  // The next `most` containers in order (at least one when any is left).
  // A part read ahead comes first, whatever its size.
  ShelfListing read(std::size_t most);
  // Reads the next `most` containers now; the next read() hands them out.
  void readAhead(std::size_t most);

  // Whether the store folder's entries may have changed since its names were
  // read (its modification time moved): what a watch begun after open()
  // cannot have seen.
  bool changedSinceOpened() const;

 private:
  StoreListing() = default;
  ShelfListing readNow(std::size_t most);
  // Puts the next `count` names after those in order into order, all of
  // them before the rest.
  void sortFirst(std::size_t count);
  void closeStore();

  std::filesystem::path directory_;
  int store_ = -1;  // the store folder, open while containers are left to read
  // The names, each ended by a NUL for openat, and where each is.
  struct Name {
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::string names_;
  std::vector<Name> found_;
  std::size_t next_ = 0;    // the first name not yet read
  std::size_t sorted_ = 0;  // the names [0, sorted_) are in order, before the rest
  std::optional<ShelfListing> ahead_;
  std::int64_t openedSeconds_ = 0;
  std::int64_t openedNanoseconds_ = 0;
  bool knowsOpened_ = false;
};

}  // namespace tessel
