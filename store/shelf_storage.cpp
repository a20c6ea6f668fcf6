// The store's location, its listing and the removal of an item.

#include "store/shelf_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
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

// Adds what `container` holds to `listing`: its item, or its failure.
void addContainer(const fs::path& container, ShelfListing& listing) {
  Result<std::optional<ShelfEntry>> read = readContainer(container);
  if (!read) {
    listing.unreadable.push_back(read.error());
  } else if (read.value()) {
    listing.entries.push_back(*read.value());
  }
}

// The listing through the file layer, one container after the other: what
// the store holds, each container that could not be read described as the
// file layer does, or the store folder's own failure.
Result<ShelfListing> listPlainly(const fs::path& directory) {
  Result<std::vector<files::Child>> listed = files::contentsOfDirectory(directory, true);
  if (!listed) return listed.error();
  std::vector<files::Child> children = std::move(listed).value();

  // Byte order of the UTF-8 names, which is code point order: the 16-digit
  // stamps make it the order of adding.
  std::stable_sort(children.begin(), children.end(),
                   [](const files::Child& a, const files::Child& b) {
                     return a.path.filename().native() < b.path.filename().native();
                   });

  ShelfListing listing{ShelfEntries(directory.native()), {}};
  for (const files::Child& child : children) {
    if (!isContainerName(child.path.filename().native())) continue;  // not ours
    bool folder;
    if (child.isDirectory.has_value()) {
      folder = *child.isDirectory;
    } else {
      Result<bool> read = files::readIsDirectory(child.path);
      if (!read) {
        listing.unreadable.push_back(read.error());
        continue;
      }
      folder = read.value();
    }
    if (!folder) continue;  // a stray file: not an item, left alone
    addContainer(child.path, listing);
  }
  return listing;
}

// The names in the open folder `fd` but "." and "..", with whether each is
// a folder (not following links), in the listing's order, each passed to
// `take(name, folder)` until it returns false; false when something could
// not be read.
template <typename Take>
bool readNames(int fd, bool skipHidden, Take&& take) {
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
    if (length < 0) return false;
    if (length == 0) return true;
    for (ssize_t at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (skipHidden && name[0] == '.') continue;
      bool folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        // Some file systems do not fill in d_type.
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;  // gone since it was listed
          return false;
        }
        folder = S_ISDIR(st.st_mode);
      }
      if (!take(std::string_view(name), folder)) return true;
    }
  }
}

// The listing with no more than the system calls it needs: the store read
// once, each container opened by its name in it and read for its first
// entry, and a large store read by a few threads at once. What it finds is
// what listPlainly() would find: a container that fails is read again
// through the file layer, which describes its failure; where the store
// folder itself fails it gives up (none), and listPlainly() then finds and
// describes that. The names are kept in one block of bytes, not one
// allocation each: the heap a listing of 300,000 leaves behind is the
// program's to keep.
std::optional<ShelfListing> listQuickly(const fs::path& directory) {
  const int store = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (store < 0) return std::nullopt;
  // Containers only: stray files and folders that are not containers are
  // left alone. A container name is at most 57 bytes.
  std::string names;
  struct Name {
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::vector<Name> found;
  const bool read = readNames(store, true, [&](std::string_view name, bool folder) {
    if (folder && isContainerName(name)) {
      found.push_back(
          {static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size())});
      names.append(name);
      names.push_back('\0');  // for openat
    }
    return true;
  });
  if (!read) {
    ::close(store);
    return std::nullopt;
  }
  const auto nameOf = [&names](const Name& n) {
    return std::string_view(names.data() + n.offset, n.length);
  };
  // Byte order of the UTF-8 names, which is code point order: the 16-digit
  // stamps make it the order of adding.
  std::sort(found.begin(), found.end(),
            [&](const Name& a, const Name& b) { return nameOf(a) < nameOf(b); });

  // Each container's first name: an item's name is at most 255 bytes.
  struct Item {
    std::string first;
    enum : std::uint8_t { empty, listed, failed } state = empty;
  };
  std::vector<Item> items(found.size());
  const auto readOne = [&](std::size_t k) {
    const int fd =
        ::openat(store, names.data() + found[k].offset, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      items[k].state = Item::failed;
      return;
    }
    const bool ok = readNames(fd, false, [&](std::string_view name, bool) {
      items[k].first.assign(name);
      items[k].state = Item::listed;
      return false;
    });
    ::close(fd);
    if (!ok) items[k].state = Item::failed;
  };
  constexpr std::size_t kAlone = 256;  // fewer are read faster than threads start
  const std::size_t threads =
      std::min<std::size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
  if (items.size() < kAlone || threads < 2) {
    for (std::size_t k = 0; k < items.size(); ++k) readOne(k);
  } else {
    constexpr std::size_t kBatch = 64;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t begin; (begin = next.fetch_add(kBatch)) < items.size();) {
        for (std::size_t k = begin; k < std::min(items.size(), begin + kBatch); ++k) readOne(k);
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
  }
  ::close(store);

  ShelfListing listing{ShelfEntries(directory.native()), {}};
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string_view name = nameOf(found[k]);
    if (items[k].state == Item::failed) {
      addContainer(directory / name, listing);
    } else if (items[k].state == Item::listed) {
      listing.entries.append(name, items[k].first);
    }
  }
  listing.entries.shrinkToFit();
  return listing;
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
    if (Result<std::vector<files::Child>> listed = files::contentsOfDirectory(directory_, false)) {
      for (const files::Child& child : listed.value()) {
        if (isStagingName(child.path.filename().native())) (void)files::removeItem(child.path);
      }
    }
  }
  if (preparePrivateFolders(stateDirectory_, exportRecordsFolder(stateDirectory_)))
    removeRecordedExportStagings(stateDirectory_);
}

Result<ShelfListing> ShelfStorage::list() const {
  // 0700: a new "Tessel" folder (and ~/.local/share if missing) is private,
  // and one that is not the user's own is refused.
  if (Status made = prepareStoreFolders(); !made) return made.error();
  if (std::optional<ShelfListing> listed = listQuickly(directory_)) return std::move(*listed);
  return listPlainly(directory_);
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
