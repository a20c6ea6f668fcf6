// Folder listings with each child's folder flag read in the same pass.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace {

using detail::Operation;

// lstat() of "dir/" would follow a link named dir; the item itself is meant.
std::string withoutTrailingSlash(const fs::path& path) {
  // "dir///" becomes "dir", while "/" keeps its one slash because the loop stops at a single
  // character.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Result<std::vector<Child>> contentsOfDirectory(const fs::path& path, bool skipHidden) {
  // Without O_NOFOLLOW a link to a folder is opened too, and its target's entries are listed under
  // the path as given.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return detail::posixError(errno, Operation::kOpen, path);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    // A failed fdopendir leaves the descriptor with the caller. Once it succeeds, closedir closes
    // it, so `fd` may be used only until then.
    close(fd);
    return detail::posixError(error, Operation::kOpen, path);
  }
  std::vector<Child> children;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, and the
    // calls in the loop body may have changed it.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (skipHidden && name[0] == '.') continue;
    // Stays empty when the type cannot be read for a reason other than ENOENT; the child is still
    // listed.
    std::optional<bool> folder;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not fill in d_type.
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        folder = S_ISDIR(st.st_mode);
      } else if (errno == ENOENT) {
        continue;  // gone since readdir
      }
    } else {
      // A link to a folder gives false here, as it does with the fstatat above.
      folder = entry->d_type == DT_DIR;
    }
    children.push_back({path / name, folder});
  }
  // Saved before closedir can overwrite it. A failure partway discards the children gathered so
  // far.
  const int error = errno;
  closedir(dir);
  if (error != 0) return detail::posixError(error, Operation::kOpen, path);
  return children;
}

Result<bool> readIsDirectory(const fs::path& path) {
  struct stat st;
  if (lstat(withoutTrailingSlash(path).c_str(), &st) != 0)
    return detail::posixError(errno, Operation::kOpen, path);
  return S_ISDIR(st.st_mode);
}

std::optional<bool> isDirectory(const fs::path& path) {
  Result<bool> result = readIsDirectory(path);
  if (!result) return std::nullopt;
  return result.value();
}

}  // namespace tessel::files
