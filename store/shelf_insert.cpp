// Adding items: staged copies inside the store, made durable, then
// published by one rename each.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "store/container_name.h"
#include "store/durable_copy.h"
#include "store/path_containment.h"
#include "store/shelf_storage.h"
#include "store/staging_cleanup.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// How many sources of one batch are copied at once.
constexpr std::size_t kCopyThreads = 4;

// The dropped item's own name; "." and ".." name the folder they stand for.
fs::path storedName(const fs::path& source) {
  fs::path name = files::lastPathComponent(source);
  if (name == "." || name == "..")
    name = files::lastPathComponent(files::resolvedStandardPath(source));
  return name;
}

// The sources of a drop mostly share their folder: each copying thread
// resolves the folder once, then each source by its name in it, with one
// lstat where a whole resolution takes one per component.
class SourceResolver {
 public:
  fs::path resolved(const fs::path& source) {
    const fs::path name = source.filename();
    struct stat st {};
    if (name.empty() || name == "." || name == ".." || ::lstat(source.c_str(), &st) != 0 ||
        S_ISLNK(st.st_mode))
      return files::resolvedStandardPath(source);
    fs::path folder = source.parent_path();
    if (!haveFolder_ || folder != folder_) {
      resolvedFolder_ = files::resolvedStandardPath(folder);
      folder_ = std::move(folder);
      haveFolder_ = true;
    }
    return resolvedFolder_ / name;
  }

 private:
  bool haveFolder_ = false;
  fs::path folder_;
  fs::path resolvedFolder_;
};

// One source copied into its staging folder, waiting to be published.
struct Staged {
  std::size_t index;
  fs::path staging;
  fs::path container;
  fs::path name;
};

}  // namespace

Result<ShelfEntry> ShelfStorage::insert(const fs::path& source, Durability durability) const {
  return std::move(insert(std::vector<fs::path>{source}, durability).front());
}

std::vector<Result<ShelfEntry>> ShelfStorage::insert(const std::vector<fs::path>& sources,
                                                     Durability durability) const {
  return insert(sources, durability, {});
}

std::vector<Result<ShelfEntry>> ShelfStorage::insert(const std::vector<fs::path>& sources,
                                                     Durability durability,
                                                     const std::function<bool()>& copyMore) const {
  std::vector<std::optional<Result<ShelfEntry>>> outcomes(sources.size());
  auto results = [&outcomes] {
    std::vector<Result<ShelfEntry>> done;
    done.reserve(outcomes.size());
    for (auto& outcome : outcomes) done.push_back(std::move(*outcome));
    return done;
  };
  auto failAll = [&](const PlatformError& error) {
    for (auto& outcome : outcomes) {
      if (!outcome) outcome = error;
    }
    return results();
  };

  if (Status made = prepareStoreFolders(); !made) return failAll(made.error());
  const std::string storePath = files::resolvedStandardPath(directory_).string();
  durability = resolvedDurability(durability, directory_);

  // Removed on every way out; after a rename nothing is left under the name.
  std::vector<std::optional<StagingCleanup>> cleanups(sources.size());
  std::vector<std::optional<Staged>> copies(sources.size());
  auto copyOne = [&](std::size_t i, std::uint64_t stamp, SourceResolver& resolver) {
    const fs::path& source = sources[i];
    if (isSameOrInside(storePath, resolver.resolved(source).string())) {
      outcomes[i] = files::invalidFileNameError(source);
      return;
    }
    Result<std::string> named = newContainerName(stamp);
    if (!named) {
      outcomes[i] = named.error();
      return;
    }
    const std::string& containerName = named.value();
    Staged item{i, directory_ / ("." + containerName), directory_ / containerName,
                storedName(source)};
    // The default mode (umask applies), as for any folder the user makes.
    if (Status made = files::createDirectory(item.staging, 0777); !made) {
      outcomes[i] = made.error();
      return;
    }
    cleanups[i].emplace(item.staging);
    if (Status copied =
            files::copyItem(source, item.staging / item.name, copyOptionsFor(durability));
        !copied) {
      outcomes[i] = copied.error();
      (void)files::removeItem(item.staging);  // its space back now, not after the whole drop
      return;
    }
    copies[i] = std::move(item);
  };

  // The sources are handed out in order, each with its time stamp (rising, so
  // that the store lists them in the drop's order), and `copyMore` is asked
  // as each is taken: what was handed out is always a prefix of the sources.
  std::mutex handing;
  std::size_t nextSource = 0;
  std::size_t end = sources.size();
  std::uint64_t lastStamp = 0;
  auto take = [&]() -> std::optional<std::pair<std::size_t, std::uint64_t>> {
    const std::lock_guard<std::mutex> lock(handing);
    if (nextSource >= end) return std::nullopt;
    if (nextSource > 0 && copyMore && !copyMore()) {
      end = nextSource;  // the rest is left alone: no result
      return std::nullopt;
    }
    lastStamp = std::max(microsecondStamp(), lastStamp + 1);
    return std::pair{nextSource++, lastStamp};
  };
  auto copyTaken = [&] {
    SourceResolver resolver;
    while (const auto taken = take()) copyOne(taken->first, taken->second, resolver);
  };
  // Small items cost the file system more than their bytes (an inode, a
  // folder, a rename), and much of that is not under the store folder's own
  // lock: a few threads at once copy a drop of many in a fraction of the time.
  std::vector<std::thread> helpers;
  const std::size_t threads = std::min<std::size_t>(kCopyThreads, sources.size());
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(copyTaken);
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer do it
    }
  }
  copyTaken();
  for (std::thread& helper : helpers) helper.join();
  outcomes.resize(end);
  std::vector<Staged> staged;
  for (std::size_t i = 0; i < end; ++i) {
    if (copies[i]) staged.push_back(std::move(*copies[i]));
  }

  // The copies' data and their staging folders reach the disk before any
  // rename; the renames before the store folder's sync. A batch of one file
  // (a drop's first) is synced by itself: a syncfs would also wait for
  // other programs' writes on that file system.
  if (durability == Durability::fileSystem && staged.size() == 1 &&
      isLoneFile(staged.front().staging / staged.front().name))
    durability = Durability::eachItem;
  if (durability == Durability::fileSystem && !staged.empty()) {
    if (Status synced = files::syncFileSystem(directory_, staged.front().name.string()); !synced)
      return failAll(synced.error());
  }
  std::vector<std::size_t> published;
  for (const Staged& item : staged) {
    if (durability == Durability::eachItem) {
      if (Status synced = files::syncTree(item.staging, item.name.string()); !synced) {
        outcomes[item.index] = synced.error();
        continue;
      }
    }
    if (Status moved = files::moveItem(item.staging, item.container, item.name.string()); !moved) {
      outcomes[item.index] = moved.error();
      continue;
    }
    outcomes[item.index] = ShelfEntry(item.container, item.container / item.name);
    published.push_back(item.index);
  }
  if (durability != Durability::none && !published.empty()) {
    if (Status synced = files::syncFolder(directory_); !synced) {
      // Not sure to survive, and not to be listed later as items nobody
      // was told of: taken back out.
      for (std::size_t index : published) {
        (void)files::removeItem(outcomes[index]->value().container());
        outcomes[index] = synced.error();
      }
    }
  }
  return results();
}

}  // namespace tessel
