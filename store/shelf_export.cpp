// Copying an item out: a staged copy next to the destination, published by
// a rename that never replaces.

#include <string>

#include "platform/files/files.h"
#include "store/durable_copy.h"
#include "store/export_records.h"
#include "store/path_containment.h"
#include "store/random_uuid.h"
#include "store/shelf_storage.h"
#include "store/staging_cleanup.h"

namespace tessel {

namespace fs = std::filesystem;

Status ShelfStorage::copyForExport(const fs::path& source, const fs::path& destination,
                                   Durability durability) const {
  const fs::path lastComponent = files::lastPathComponent(destination);
  std::string destinationText = destination.string();
  while (destinationText.size() > 1 && destinationText.back() == '/') destinationText.pop_back();
  fs::path folder = fs::path(destinationText).parent_path();
  if (folder.empty()) folder = ".";

  const std::string sourcePath = files::resolvedStandardPath(source).string();
  const std::string folderPath = files::resolvedStandardPath(folder).string();
  if (isSameOrInside(folderPath, sourcePath)) return files::invalidFileNameError(destination);

  Result<std::string> uuid = randomUuidString();
  if (!uuid) return uuid.error();
  const fs::path staging = fs::absolute(folder) / exportStagingName(uuid.value());
  const std::string name = lastComponent.string();

  // Noted before anything is made there, so that a crash from here on leaves
  // nothing behind after the next launch; the note goes last.
  Result<ExportRecord> record = recordExportStaging(stateDirectory_, uuid.value(), staging, name);
  if (!record) return record.error();
  StagingCleanup cleanup(staging);
  if (Status copied = files::copyItem(source, staging, copyOptionsFor(durability)); !copied)
    return copied;
  if (Status synced = makeDurable(staging, folder, durability, name); !synced) return synced;
  return publishDurably(staging, destination, folder, durability, name);
}

}  // namespace tessel
