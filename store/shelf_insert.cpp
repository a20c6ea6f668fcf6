// Adding an item: a staged copy inside the store, published by one rename.

#include <time.h>

#include <cstdint>
#include <string>

#include "platform/files/files.h"
#include "store/path_containment.h"
#include "store/random_uuid.h"
#include "store/shelf_storage.h"
#include "store/staging_cleanup.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Microseconds since 1970, truncated. A clock set before 1970 gives 0, so
// such items list first rather than getting an unparsable name.
std::uint64_t microsecondStamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

// The dropped item's own name; "." and ".." name the folder they stand for.
fs::path storedName(const fs::path& source) {
  fs::path name = files::lastPathComponent(source);
  if (name == "." || name == "..")
    name = files::lastPathComponent(files::resolvedStandardPath(source));
  return name;
}

}  // namespace

Result<ShelfEntry> ShelfStorage::insert(const fs::path& source) const {
  if (Status made = files::createDirectories(directory_, 0700); !made) return made.error();

  const std::string sourcePath = files::resolvedStandardPath(source).string();
  const std::string storePath = files::resolvedStandardPath(directory_).string();
  if (isSameOrInside(storePath, sourcePath)) return files::invalidFileNameError(source);

  const std::uint64_t stamp = microsecondStamp();
  Result<std::string> uuid = randomUuidString();
  if (!uuid) return uuid.error();
  const std::string containerName = std::to_string(stamp) + "-" + uuid.value();
  const fs::path container = directory_ / containerName;
  const fs::path staging = directory_ / ("." + containerName);
  const fs::path name = storedName(source);

  // The default mode (umask applies), as for any folder the user makes.
  if (Status made = files::createDirectory(staging, 0777); !made) return made.error();
  StagingCleanup cleanup(staging);
  if (Status copied = files::copyItem(source, staging / name); !copied) return copied.error();
  if (Status moved = files::moveItem(staging, container, name.string()); !moved)
    return moved.error();
  return ShelfEntry(container, container / name);
}

}  // namespace tessel
