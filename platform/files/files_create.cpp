// Making folders.

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace {

// stat() follows links, so a link that leads to a folder counts as one; a dangling link gives
// false.
bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Status createDirectory(const fs::path& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) != 0)
    return detail::posixError(errno, detail::Operation::kCreate, path);
  return {};
}

// Tries the deepest folder first and climbs only on ENOENT. With only /a present, /a/b/c fails,
// the recursive call makes /a/b, and the second mkdir makes c.
Status createDirectories(const fs::path& path, mode_t mode) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (mkdir(text.c_str(), mode) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    const fs::path parent = detail::splitPath(text).parent;
    // "/" and "." are their own parents in splitPath, which ends the recursion.
    if (parent != text) {
      if (Status status = createDirectories(parent, mode); !status) return status;
      if (mkdir(text.c_str(), mode) == 0) return {};
      error = errno;
    }
  }
  // Another thread or process may have made it meanwhile; that is success.
  if (error == EEXIST && isFolder(text)) return {};
  return detail::posixError(error, detail::Operation::kCreate, path);
}

}  // namespace tessel::files
