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

// A signal can interrupt fsync, so EINTR starts it again. Any other errno is handed back as the
// result, with 0 for success, so callers can test it directly as a condition.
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
  // A link is described as itself, not as its target, so the type test below turns it away and the
  // walk stays inside the tree.
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return syncError(errno, path, shown);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return {};
  // O_RDONLY is enough for fsync; O_NONBLOCK in case the name became a FIFO.
  UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return syncError(errno, path, shown);
  // Children come before the folder's own fsync: for a folder `a` holding `b.txt`, the file is
  // synced first, then `a`. The first failure ends the whole walk. The folder's descriptor stays
  // open meanwhile, since the children are opened relative to it, so a deep tree holds one per
  // level.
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
  // O_PATH will do, as the parent is only a starting point for the lookups. It is not synced
  // itself: the entry that names `path` in it needs syncFolder on the parent.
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

Status writeFileDurably(const fs::path& path, std::string_view bytes,
                        const std::string& displayName, mode_t mode) {
  const std::string shown = shownName(path, displayName);
  // O_EXCL fails with EEXIST when the name is taken, so the unlinks below are only reached for a
  // file that this call created.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return detail::posixError(errno, Operation::kCreate, path, shown);
  int error = 0;
  // write may take less than it was given: if 4096 of 10000 bytes go through, `done` is 4096 and
  // the next round offers the other 5904. Empty `bytes` skips the loop, and the empty file is
  // still synced.
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t put = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes sets no errno; without a code of its own the loop would go round
      // forever.
      error = put < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<std::size_t>(put);
    }
  }
  // Each step runs only if those before it succeeded, so the first error is the one reported. It
  // is held in `error` because unlink may overwrite errno.
  if (error == 0) error = fsyncRetrying(fd.get());
  if (error == 0) error = fd.close();
  if (error != 0) {
    unlink(path.c_str());
    return syncError(error, path, shown);
  }
  // The file's own fsync does not cover its name, which is an entry of the folder.
  if (Status synced = syncFolder(detail::splitPath(path).parent, shown); !synced) {
    unlink(path.c_str());
    return synced;
  }
  return {};
}

Result<std::string> readSmallFile(const fs::path& path, std::size_t maxBytes) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return detail::posixError(errno, Operation::kOpen, path);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return detail::posixError(errno, Operation::kOpen, path);
  // Asked of the open descriptor, so what is checked is what gets read, even if the name changes
  // hands meanwhile.
  if (!S_ISREG(st.st_mode)) return detail::posixError(EINVAL, Operation::kOpen, path);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return detail::posixError(errno, Operation::kOpen, path);
    if (got == 0) break;
    // Counted from the bytes read rather than st_size, so a file that grows meanwhile is still
    // held to the limit. With `maxBytes` 5000, a first read of 4096 fits and a further 1000 would
    // make 5096: EFBIG. Exactly `maxBytes` is accepted.
    if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
      return detail::posixError(EFBIG, Operation::kOpen, path);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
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
