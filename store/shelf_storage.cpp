// The store's location, its listing and the removal of an item.

#include "store/shelf_storage.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "store/export_records.h"
#include "store/private_folders.h"
#include "store/random_uuid.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// $HOME, or the password database's entry when it is unset or relative.
fs::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  // No home at all (a stripped container): the root folder's ".local" is
  // at least a fixed, absolute place, and creating it fails visibly.
  return "/";
}

// The per-user data folder of the XDG base-directory rules; a relative
// $XDG_DATA_HOME is invalid there and is ignored.
fs::path dataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
    return data;
  return homeFolder() / ".local" / "share";
}

// The per-user state folder of the same rules.
fs::path stateHome() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    return state;
  return homeFolder() / ".local" / "state";
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "." + a container name: "." + the decimal stamp (no leading zero) + "-" +
// an upper-case UUID. Exactly that, so that nothing else hidden in the store
// (the user's, the file system's, another tool's) is ever taken for one.
bool isStagingName(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return false;
  name.remove_prefix(1);
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 20) return false;
  for (std::size_t i = 0; i < dash; ++i) {
    if (!isDigit(name[i])) return false;
  }
  if (name[0] == '0' && dash > 1) return false;
  return isUuidText(name.substr(dash + 1));
}

}  // namespace

ShelfStorage ShelfStorage::standard() {
  return ShelfStorage(dataHome() / "Tessel" / "Items", stateHome() / "Tessel");
}

Status ShelfStorage::prepareStoreFolders() const {
  return preparePrivateFolders(directory_.parent_path(), directory_);
}

void ShelfStorage::removeInterruptedCopies() const {
  // Nothing is removed from folders that another user could have filled.
  if (prepareStoreFolders()) {
    if (Result<std::vector<files::Child>> listed = files::contentsOfDirectory(directory_, false)) {
      for (const files::Child& child : listed.value()) {
        if (isStagingName(child.path.filename().native())) (void)files::removeItem(child.path);
      }
    }
  }
  if (preparePrivateFolders(stateDirectory_, exportRecordsFolder(stateDirectory_)))
    removeRecordedExportStagings(stateDirectory_);
}

Result<std::vector<ShelfEntry>> ShelfStorage::entries() const {
  // 0700: a new "Tessel" folder (and ~/.local/share if missing) is private.
  if (Status made = prepareStoreFolders(); !made) return made.error();
  Result<std::vector<files::Child>> listed = files::contentsOfDirectory(directory_, true);
  if (!listed) return listed.error();
  std::vector<files::Child> children = std::move(listed).value();

  // Byte order of the UTF-8 names, which is code point order: the 16-digit
  // stamps make it the order of adding.
  std::stable_sort(children.begin(), children.end(),
                   [](const files::Child& a, const files::Child& b) {
                     return a.path.filename().native() < b.path.filename().native();
                   });

  std::vector<ShelfEntry> entries;
  entries.reserve(children.size());
  for (const files::Child& child : children) {
    bool folder;
    if (child.isDirectory.has_value()) {
      folder = *child.isDirectory;
    } else {
      Result<bool> read = files::readIsDirectory(child.path);
      if (!read) return read.error();
      folder = read.value();
    }
    if (!folder) continue;  // a stray file: not an item, left alone
    Result<std::vector<files::Child>> contents = files::contentsOfDirectory(child.path, false);
    if (!contents) return contents.error();
    if (contents.value().empty()) continue;
    entries.emplace_back(child.path, contents.value().front().path);
  }
  return entries;
}

Status ShelfStorage::remove(const ShelfEntry& entry) const {
  // Renamed to its staging form first: a removal cut short leaves a hidden
  // folder that the next launch clears, never half an item on the shelf.
  return files::removeItemOutOfSight(entry.container(), "." + entry.container().filename().string(),
                                     files::lastPathComponent(entry.file()).string());
}

}  // namespace tessel
