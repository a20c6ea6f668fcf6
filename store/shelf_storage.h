#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/platform_error.h"
#include "platform/files/result.h"
#include "store/shelf_entries.h"
#include "store/shelf_entry.h"
#include "store/store_listing.h"

namespace tessel {

// How a copy is made to outlive a power cut before its rename publishes it;
// after the rename the folder it was renamed in is synced too.
enum class Durability {
  // fileSystem where the file system's syncfs reaches the disk (the local
  // disk file systems), eachItem elsewhere (FUSE and network file systems,
  // whose syncfs may not reach the storage behind them).
  automatic,
  eachItem,    // fsync of every file and folder copied
  fileSystem,  // one syncfs of the file system copied to, for a whole batch
  none,        // nothing synced: only for measuring what syncing costs
};

// Whether `name` has the form of the store's containers, the only form any
// version has given them: the decimal microsecond stamp of the add (no
// leading zero, at most 20 digits), "-", and an upper-case UUID. Nothing
// else in the store folder is an item, or ever removed.
bool isContainerName(std::string_view name);

// What `durability` comes to for copies into `folder`: never automatic.
Durability resolvedDurability(Durability durability, const std::filesystem::path& folder);

// The store: a folder of container folders, the whole truth of the shelf.
// A small value, copied into every job that works on it.
class ShelfStorage {
 public:
  // What adds and exports use.
  static constexpr Durability kDurability = Durability::automatic;

  // The store folder, and the folder where exports note their staging
  // copies while they run.
  ShelfStorage(std::filesystem::path directory, std::filesystem::path stateDirectory)
      : directory_(std::move(directory)), stateDirectory_(std::move(stateDirectory)) {}

  // "$XDG_DATA_HOME/Tessel/Items" ($HOME/.local/share when unset), and
  // "$XDG_STATE_HOME/Tessel" ($HOME/.local/state when unset). Nothing is
  // created here.
  static ShelfStorage standard();

  const std::filesystem::path& directory() const { return directory_; }
  const std::filesystem::path& stateDirectory() const { return stateDirectory_; }

  // Removes what copies cut short by a crash or a power cut left behind: the
  // store's staging folders (only names of the exact form "." + container
  // name) and the export stagings noted in the state folder that still
  // exist. Nothing else. Only while no other process can add or export, so
  // at launch, under the single-instance lock.
  void removeInterruptedCopies() const;

  // Every item that can be read, oldest first: the containers (see
  // isContainerName) that hold something; anything else in the store folder
  // is left alone. A container that cannot be read (another user's after a
  // run as root, a mode of 0) is one failure of the listing, in the same
  // order, and the others are still listed; one deleted while the listing
  // runs is simply not there; a store folder that cannot be read, or that
  // is refused, fails the whole. Creates the store folder when missing.
  Result<ShelfListing> list() const;

  // The same in steps (see StoreListing): the store folder made and checked
  // as for list(), its names read, no container yet.
  Result<StoreListing> openListing() const;

  // What list() would find of the one container `name` in the store: its
  // entry, none when there is no such item (no container of that name,
  // not a folder, empty, or not a container's name), or the failure. For
  // following a change to one container without listing them all.
  Result<std::optional<ShelfEntry>> read(std::string_view name) const;

  // As list(), but the first container that cannot be read fails it all:
  // for callers that need the whole store or nothing.
  Result<std::vector<ShelfEntry>> entries() const;

  // Copies a dropped file or folder into a new container: the copy is made
  // under a hidden staging name, made durable, then renamed into place, and
  // the store folder is synced, so that after a crash or a power cut the
  // container either holds the whole copy or does not exist.
  Result<ShelfEntry> insert(const std::filesystem::path& source,
                            Durability durability = kDurability) const;

  // The same for the sources of one drop, with one result for each, in
  // order: all are copied first, made durable together (one syncfs for all
  // where that is the scheme), then renamed, then the store folder is synced
  // once. A failure of one source leaves the others alone; a failure of the
  // shared sync fails all that it covered.
  std::vector<Result<ShelfEntry>> insert(const std::vector<std::filesystem::path>& sources,
                                         Durability durability = kDurability) const;

  // The same, but before each source after the first `copyMore` is asked
  // whether to go on; the sources from the first refusal on are left alone
  // and have no result (the answer is shorter than `sources`). So a batch
  // can be bounded by time rather than guessed by count, at one sync.
  std::vector<Result<ShelfEntry>> insert(const std::vector<std::filesystem::path>& sources,
                                         Durability durability,
                                         const std::function<bool()>& copyMore) const;

  // Makes a new container holding one new file, `name` (one path
  // component), of `bytes`: what was dropped or pasted as content rather
  // than as a file of its own. Staged, made durable and published as
  // insert() does a copy, so the container holds the whole file or does not
  // exist.
  Result<ShelfEntry> insertFile(const std::string& name, std::string_view bytes) const;

  // Deletes the entry's whole container: it leaves the listing in one rename
  // to its staging name, then goes (see files::removeItemOutOfSight). Only a
  // container of this store, in folders that pass the checks of entries():
  // anything else fails with EPERM and is left as it is.
  Status remove(const ShelfEntry& entry) const;

  // Copies a stored item to `destination` under a hidden name next to it,
  // makes it durable, then publishes it by a rename that never replaces and
  // syncs the folder: once this succeeds the copy outlives a power cut, and
  // the stored item may go. The hidden name is noted in the state folder
  // before the copy begins, and the note removed when the export is over.
  Status copyForExport(const std::filesystem::path& source,
                       const std::filesystem::path& destination,
                       Durability durability = kDurability) const;

 private:
  // Makes the store folder if missing and checks that it and its "Tessel"
  // parent are this user's own (see preparePrivateFolders).
  Status prepareStoreFolders() const;

  std::filesystem::path directory_;
  std::filesystem::path stateDirectory_;
};

}  // namespace tessel
