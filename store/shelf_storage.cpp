// The store's location, its listing and the removal of an item.

#include "store/shelf_storage.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/files/files.h"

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

}  // namespace

ShelfStorage ShelfStorage::standard() {
  return ShelfStorage(dataHome() / "Tessel" / "Items");
}

Result<std::vector<ShelfEntry>> ShelfStorage::entries() const {
  // 0700: a new "Tessel" folder (and ~/.local/share if missing) is private.
  if (Status made = files::createDirectories(directory_, 0700); !made) return made.error();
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
  return files::removeItem(entry.container(), files::lastPathComponent(entry.file()).string());
}

}  // namespace tessel
