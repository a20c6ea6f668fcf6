// Renames that never replace what is already there.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace detail {
namespace {

PlatformError moveError(int code, const fs::path& from, const fs::path& to,
                        const std::string& name) {
  return posixError(code, Operation::kMove, code == EEXIST ? to : from, name);
}

}  // namespace

Status moveWithoutRenameFlag(const fs::path& from, const fs::path& to, const std::string& name) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return moveError(errno, from, to, name);

  if (!S_ISDIR(st.st_mode)) {
    // link() refuses an existing name, so nothing can be replaced; the only
    // window is that the item has two names until the unlink. linkat without
    // AT_SYMLINK_FOLLOW links a symbolic link itself.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
      if (unlink(from.c_str()) != 0) {
        const int error = errno;
        unlink(to.c_str());
        return moveError(error, from, to, name);
      }
      return {};
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK)
      return moveError(errno, from, to, name);
  }

  // No hard links (or a folder): claim the name with an empty placeholder,
  // which rename() then replaces; it replaces only an empty folder or a
  // file, and the placeholder is ours. Remaining race: another process that
  // deletes the placeholder and puts its own empty folder or file there in
  // the moment before the rename would have that item replaced.
  const bool folder = S_ISDIR(st.st_mode);
  if (folder) {
    if (mkdir(to.c_str(), 0700) != 0) return moveError(errno, from, to, name);
  } else {
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return moveError(errno, from, to, name);
    close(fd);
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    folder ? rmdir(to.c_str()) : unlink(to.c_str());
    return moveError(error, from, to, name);
  }
  return {};
}

}  // namespace detail

Status moveItem(const fs::path& from, const fs::path& to, const std::string& displayName) {
  const std::string name = displayName.empty() ? detail::displayName(to) : displayName;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Some file systems (older NFS, FUSE, overlay setups) do not know the flag.
  if (errno == EINVAL || errno == ENOSYS) return detail::moveWithoutRenameFlag(from, to, name);
  return detail::moveError(errno, from, to, name);
}

}  // namespace tessel::files
