#pragma once

// Written notes of the export copies in flight. Before an export makes its
// hidden staging copy next to the destination, it writes the staging's path
// into a small file of its own in "<state folder>/Exports", durably; the note
// goes when the export is over. A crash or power cut in between leaves the
// note, and the next launch removes the staging it names. Nothing that was
// not noted is ever removed.

#include <filesystem>
#include <string>

#include "platform/files/result.h"

namespace tessel {

// The note of one export; removing it is the end of the export.
class ExportRecord {
 public:
  explicit ExportRecord(std::filesystem::path path) : path_(std::move(path)) {}
  ExportRecord(ExportRecord&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  ExportRecord(const ExportRecord&) = delete;
  ExportRecord& operator=(const ExportRecord&) = delete;
  ExportRecord& operator=(ExportRecord&&) = delete;
  ~ExportRecord();

 private:
  std::filesystem::path path_;
};

// The folder of the notes: "<state folder>/Exports".
std::filesystem::path exportRecordsFolder(const std::filesystem::path& stateDirectory);

// The export staging name for `uuid`: ".tessel-" and the UUID's text.
std::string exportStagingName(const std::string& uuid);

// Notes, durably, that `staging` (an absolute path whose last component is
// exportStagingName(uuid)) is about to be made. `itemName` names the item
// for errors.
Result<ExportRecord> recordExportStaging(const std::filesystem::path& stateDirectory,
                                         const std::string& uuid,
                                         const std::filesystem::path& staging,
                                         const std::string& itemName);

// Removes each noted staging that still exists, then its note. A note is
// taken only if its file name is a UUID and it names an absolute path ending
// in that UUID's staging name; other files are left alone. The caller has
// checked that the folders are this user's own.
void removeRecordedExportStagings(const std::filesystem::path& stateDirectory);

}  // namespace tessel
