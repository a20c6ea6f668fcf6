// Making what was written durable: fsync item by item, or syncfs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace {

using detail::Operation;
using detail::UniqueFd;

PlatformError syncError(int code, const fs::path& path, const std::string& name) {
  return detail::posixError(code, Operation::kSync, path, name);
}

int fsyncRetrying(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// `dir` holds `name`; regular files and folders are synced, everything else
// (links, FIFOs, devices) lives in its folder's entries, which the folder's
// own fsync covers.
Status syncEntry(int dir, const std::string& name, const fs::path& path, const std::string& shown) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return syncError(errno, path, shown);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return {};
  // O_RDONLY is enough for fsync; O_NONBLOCK in case the name became a FIFO.
  UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return syncError(errno, path, shown);
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (const int error = detail::readNames(fd.get(), names)) return syncError(error, path, shown);
    for (const std::string& child : names) {
      if (Status status = syncEntry(fd.get(), child, path / child, child); !status) return status;
    }
  }
  if (const int error = fsyncRetrying(fd.get())) return syncError(error, path, shown);
  return {};
}

std::string shownName(const fs::path& path, const std::string& displayName) {
  return displayName.empty() ? detail::displayName(path) : displayName;
}

}  // namespace

Status syncTree(const fs::path& path, const std::string& displayName) {
  const detail::Split split = detail::splitPath(path);
  const std::string shown = shownName(path, displayName);
  UniqueFd parent(open(split.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return syncError(errno, path, shown);
  return syncEntry(parent.get(), split.name, path, shown);
}

Status syncFolder(const fs::path& path, const std::string& displayName) {
  const std::string shown = shownName(path, displayName);
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return syncError(errno, path, shown);
  if (const int error = fsyncRetrying(fd.get())) return syncError(error, path, shown);
  return {};
}

Status syncFileSystem(const fs::path& folder, const std::string& displayName) {
  const std::string shown = shownName(folder, displayName);
  // syncfs refuses an O_PATH descriptor.
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return syncError(errno, folder, shown);
  // Since Linux 5.8 syncfs reports write-back errors of the file system.
  if (syncfs(fd.get()) != 0) return syncError(errno, folder, shown);
  return {};
}

}  // namespace tessel::files
