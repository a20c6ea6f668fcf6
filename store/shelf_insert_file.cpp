// Adding an item made from bytes: one new file in a staged container, made
// durable, then published by one rename, as a copied item is.

#include <cerrno>
#include <string>

#include "platform/files/files.h"
#include "store/container_name.h"
#include "store/safe_file_name.h"
#include "store/shelf_storage.h"
#include "store/staging_cleanup.h"

namespace tessel {

namespace fs = std::filesystem;

Result<ShelfEntry> ShelfStorage::insertFile(const std::string& name, std::string_view bytes) const {
  // One component of its own: never a path that reaches out of the
  // container, never hidden.
  if (name.empty() || name.size() > kMaxFileNameBytes || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos || name.front() == '.')
    return files::invalidFileNameError(name);
  if (Status made = prepareStoreFolders(); !made) return made.error();
  Result<std::string> containerName = newContainerName();
  if (!containerName) return containerName.error();
  const fs::path staging = directory_ / ("." + containerName.value());
  const fs::path container = directory_ / containerName.value();
  // The default modes (umask applies), as for any file the user makes.
  if (Status made = files::createDirectory(staging, 0777); !made) return made.error();
  StagingCleanup cleanup(staging);
  // The file and its name in the staging folder reach the disk here.
  if (Status written = files::writeFileDurably(staging / name, bytes, name, 0666); !written)
    return written.error();
  if (Status moved = files::moveItem(staging, container, name); !moved) return moved.error();
  if (Status synced = files::syncFolder(directory_); !synced) {
    // Not sure to survive, and not to be listed later as an item nobody
    // was told of: taken back out.
    (void)files::removeItem(container);
    return synced.error();
  }
  return ShelfEntry(container, container / name);
}

}  // namespace tessel
