// Copying an item out: a staged copy next to the destination, published by
// a rename that never replaces.

#include <string>

#include "platform/files/files.h"
#include "store/path_containment.h"
#include "store/random_uuid.h"
#include "store/shelf_storage.h"
#include "store/staging_cleanup.h"

namespace tessel {

namespace fs = std::filesystem;

Status ShelfStorage::copyForExport(const fs::path& source, const fs::path& destination) {
  const fs::path lastComponent = files::lastPathComponent(destination);
  std::string destinationText = destination.string();
  while (destinationText.size() > 1 && destinationText.back() == '/') destinationText.pop_back();
  const fs::path folder = fs::path(destinationText).parent_path();

  const std::string sourcePath = files::resolvedStandardPath(source).string();
  const std::string folderPath =
      files::resolvedStandardPath(folder.empty() ? fs::path(".") : folder).string();
  if (isSameOrInside(folderPath, sourcePath)) return files::invalidFileNameError(destination);

  Result<std::string> uuid = randomUuidString();
  if (!uuid) return uuid.error();
  const fs::path staging = (folder.empty() ? fs::path(".") : folder) / (".tessel-" + uuid.value());

  StagingCleanup cleanup(staging);
  if (Status copied = files::copyItem(source, staging); !copied) return copied.error();
  return files::moveItem(staging, destination, lastComponent.string());
}

}  // namespace tessel
