// The store's location, its listing and the removal of an item.

#include "store/shelf_storage.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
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

// "." + a container name. Exactly that, so that nothing else hidden in the
// store (the user's, the file system's, another tool's) is ever taken for one.
bool isStagingName(std::string_view name) {
  return name.starts_with('.') && isContainerName(name.substr(1));
}

// One container read through the file layer: its item, none when it is
// empty, or the failure as the file layer describes it.
Result<std::optional<ShelfEntry>> readContainer(const fs::path& container) {
  Result<std::vector<files::Child>> contents = files::contentsOfDirectory(container, false);
  if (!contents) return contents.error();
  if (contents.value().empty()) return std::optional<ShelfEntry>();
  return std::optional<ShelfEntry>(ShelfEntry(container, contents.value().front().path));
}

}  // namespace

bool isContainerName(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 20) return false;
  for (std::size_t i = 0; i < dash; ++i) {
    if (!isDigit(name[i])) return false;
  }
  if (name[0] == '0' && dash > 1) return false;
  return isUuidText(name.substr(dash + 1));
}

ShelfStorage ShelfStorage::standard() {
  return ShelfStorage(dataHome() / "Tessel" / "Items", stateHome() / "Tessel");
}

Status ShelfStorage::prepareStoreFolders() const {
  return preparePrivateFolders(directory_.parent_path(), directory_);
}

void ShelfStorage::removeInterruptedCopies() const {
  // Nothing is removed from folders that another user could have filled.
  if (prepareStoreFolders()) {
    // Only the hidden names are looked at: a large store's other names cost
    // no path, no allocation, as this runs before the shelf is listed.
    std::vector<std::string> staging;
    if (DIR* folder = ::opendir(directory_.c_str())) {
      while (const dirent* child = ::readdir(folder)) {
        if (child->d_name[0] == '.' && isStagingName(child->d_name))
          staging.emplace_back(child->d_name);
      }
      ::closedir(folder);
    }
    for (const std::string& name : staging) (void)files::removeItem(directory_ / name);
  }
  if (preparePrivateFolders(stateDirectory_, exportRecordsFolder(stateDirectory_)))
    removeRecordedExportStagings(stateDirectory_);
}

Result<ShelfListing> ShelfStorage::list() const {
  // 0700: a new "Tessel" folder (and ~/.local/share if missing) is private,
  // and one that is not the user's own is refused.
  Result<StoreListing> opened = openListing();
  if (!opened) return opened.error();
  return opened.value().read(opened.value().left());
}

Result<StoreListing> ShelfStorage::openListing() const {
  if (Status made = prepareStoreFolders(); !made) return made.error();
  return StoreListing::open(directory_);
}

Result<std::optional<ShelfEntry>> ShelfStorage::read(std::string_view name) const {
  if (!isContainerName(name)) return std::optional<ShelfEntry>();
  const fs::path container = directory_ / name;
  struct stat st;
  if (::lstat(container.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<ShelfEntry>();
    Result<bool> folder = files::readIsDirectory(container);  // describes the failure
    if (!folder) return folder.error();
  } else if (!S_ISDIR(st.st_mode)) {
    return std::optional<ShelfEntry>();  // a stray file: not an item
  }
  Result<std::optional<ShelfEntry>> contents = readContainer(container);
  if (!contents && contents.error().code == std::errc::no_such_file_or_directory)
    return std::optional<ShelfEntry>();  // gone since
  return contents;
}

Result<std::vector<ShelfEntry>> ShelfStorage::entries() const {
  Result<ShelfListing> listed = list();
  if (!listed) return listed.error();
  if (!listed.value().unreadable.empty()) return listed.value().unreadable.front();
  return listed.value().entries.toVector();
}

Status ShelfStorage::remove(const ShelfEntry& entry) const {
  const fs::path& container = entry.container();
  if (container != directory_ / container.filename() ||
      !isContainerName(container.filename().native())) {
    return PlatformError{errnoCode(EPERM), container.string(),
                         "“" + files::lastPathComponent(entry.file()).string() +
                             "” couldn’t be removed because it isn’t an item of the shelf."};
  }
  if (Status checked = checkPrivateFolders(directory_.parent_path(), directory_); !checked)
    return checked;
  // Renamed to its staging form first: a removal cut short leaves a hidden
  // folder that the next launch clears, never half an item on the shelf.
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "." + name.
  std::string staging = ".";
  staging.append(entry.container().filename().native());
  return files::removeItemOutOfSight(entry.container(), staging,
                                     files::lastPathComponent(entry.file()).string());
}

}  // namespace tessel
