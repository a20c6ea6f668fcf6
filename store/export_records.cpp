#include "store/export_records.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files/files.h"
#include "store/private_folders.h"
#include "store/random_uuid.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExportsFolder = "Exports";
// A path the kernel takes is at most PATH_MAX bytes.
constexpr std::size_t kMaxNoteBytes = 4096;

}  // namespace

ExportRecord::~ExportRecord() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string exportStagingName(const std::string& uuid) {
  return ".tessel-" + uuid;
}

Result<ExportRecord> recordExportStaging(const fs::path& stateDirectory, const std::string& uuid,
                                         const fs::path& staging, const std::string& itemName) {
  const fs::path folder = exportRecordsFolder(stateDirectory);
  const bool existed = files::isDirectory(folder).value_or(false);
  if (Status made = preparePrivateFolders(stateDirectory, folder); !made) return made.error();
  // New folders' names must last as long as the note in them.
  if (!existed) {
    for (const fs::path& parent : {stateDirectory, stateDirectory.parent_path()}) {
      if (Status synced = files::syncFolder(parent, itemName); !synced) return synced.error();
    }
  }
  const fs::path note = folder / uuid;
  if (Status written = files::writeFileDurably(note, staging.native(), itemName); !written)
    return written.error();
  return ExportRecord(note);
}

fs::path exportRecordsFolder(const fs::path& stateDirectory) {
  return stateDirectory / kExportsFolder;
}

void removeRecordedExportStagings(const fs::path& stateDirectory) {
  const fs::path folder = exportRecordsFolder(stateDirectory);
  Result<std::vector<files::Child>> notes = files::contentsOfDirectory(folder, false);
  if (!notes) return;
  for (const files::Child& child : notes.value()) {
    const std::string uuid = child.path.filename().native();
    if (!isUuidText(uuid)) continue;
    Result<std::string> noted = files::readSmallFile(child.path, kMaxNoteBytes);
    if (!noted) continue;
    const fs::path staging(noted.value());
    if (staging.is_absolute() && noted.value().find('\0') == std::string::npos &&
        staging.filename() == exportStagingName(uuid)) {
      // Never followed: removeItem deletes a link itself, not what it names.
      // A staging that cannot go now keeps its note for the next launch.
      const Status removed = files::removeItem(staging);
      if (!removed && removed.error().code != std::errc::no_such_file_or_directory) continue;
    }
    ::unlink(child.path.c_str());
  }
}

}  // namespace tessel
