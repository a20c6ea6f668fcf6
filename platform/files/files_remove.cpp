// Recursive removal by descriptors, which never follows a link.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace {

using detail::Operation;
using detail::UniqueFd;

PlatformError removeError(int code, const fs::path& path, const std::string& name) {
  return detail::posixError(code, Operation::kRemove, path, name);
}

Status removeEntry(int dir, const std::string& name, const fs::path& path,
                   const std::string& shown);

// Read-only folders are common in copied trees (module caches, read-only
// media). They are ours to delete, so lend them the owner's rights first.
void makeOwnedFolderWritable(int dir, const std::string& name, const struct stat& st) {
  if ((st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == geteuid()) {
    fchmodat(dir, name.c_str(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  }
}

Status removeTree(int parent, const std::string& name, const fs::path& path,
                  const std::string& shown, const struct stat& st) {
  makeOwnedFolderWritable(parent, name, st);
  UniqueFd dir(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) {
    // Replaced by a link or a file since it was looked at: remove that name.
    if (errno == ELOOP || errno == ENOTDIR) {
      if (unlinkat(parent, name.c_str(), 0) == 0) return {};
    }
    return removeError(errno, path, shown);
  }
  std::vector<std::string> names;
  if (const int error = detail::readNames(dir.get(), names)) return removeError(error, path, shown);
  for (const std::string& child : names) {
    if (Status status = removeEntry(dir.get(), child, path / child, child); !status) return status;
  }
  if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return removeError(errno, path, shown);
  return {};
}

Status removeEntry(int dir, const std::string& name, const fs::path& path,
                   const std::string& shown) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return removeError(errno, path, shown);
  if (S_ISDIR(st.st_mode)) return removeTree(dir, name, path, shown, st);
  if (unlinkat(dir, name.c_str(), 0) != 0) {
    // A folder that appeared under this name since fstatat.
    const int error = errno;
    if (error == EISDIR && fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      return removeTree(dir, name, path, shown, st);
    }
    return removeError(error, path, shown);
  }
  return {};
}

}  // namespace

Status removeItemOutOfSight(const fs::path& path, const std::string& hiddenName,
                            const std::string& displayName) {
  const detail::Split split = detail::splitPath(path);
  const std::string shown = displayName.empty() ? detail::displayName(path) : displayName;
  UniqueFd parent(open(split.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return removeError(errno, path, shown);
  if (renameat2(parent.get(), split.name.c_str(), parent.get(), hiddenName.c_str(),
                RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return removeError(errno, path, shown);
    // A file system without the flag: the same, through the placeholder move.
    if (Status moved =
            detail::moveWithoutRenameFlag(path, fs::path(split.parent) / hiddenName, shown);
        !moved) {
      return removeError(moved.error().code.value(), path, shown);
    }
  }
  // The rename is on the disk before any of the deletion can be.
  while (fsync(parent.get()) != 0) {
    if (errno != EINTR) return removeError(errno, path, shown);
  }
  return removeEntry(parent.get(), hiddenName, fs::path(split.parent) / hiddenName, shown);
}

Status removeItem(const fs::path& path, const std::string& displayName) {
  const detail::Split split = detail::splitPath(path);
  const std::string shown = displayName.empty() ? detail::displayName(path) : displayName;
  UniqueFd parent(open(split.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return removeError(errno, path, shown);
  return removeEntry(parent.get(), split.name, path, shown);
}

}  // namespace tessel::files
