/*
 * Vets the two nested folders that hold the shelf's state, so that neither is a link, another
 * user's, or open to being swapped by another user. Both entry points take the outer folder before
 * the inner one and return the first failure, leaving the rest untouched. The preparing one also
 * makes missing folders and narrows the outer one's mode; the checking one changes nothing.
 */
#include "store/private_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

PlatformError refusedFolder(const fs::path& folder, const std::string& why) {
  return PlatformError{errnoCode(EPERM), folder.string(),
                       "“" + files::lastPathComponent(folder).string() +
                           "” can’t hold the shelf because " + why + "."};
}

// A link in the place of either folder would take the shelf elsewhere:
// listed, written and deleted in whatever folder it names.
Status checkNotALink(const fs::path& folder) {
  struct stat st;
  // lstat looks at the name itself, where stat would follow the link and hide it. A path that does
  // not exist passes, because preparePrivateFolders asks before the folder is made.
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return refusedFolder(folder, "it is a link to another folder");
  return {};
}

Status checkOwnFolder(const fs::path& folder) {
  if (Status link = checkNotALink(folder); !link) return link;
  struct stat st;
  const int code = ::stat(folder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (code != 0) {
    return PlatformError{errnoCode(code), folder.string(),
                         "“" + files::lastPathComponent(folder).string() +
                             "” can’t hold the shelf because it isn’t a folder."};
  }
  if (st.st_uid != geteuid()) return refusedFolder(folder, "it belongs to another user");
  // Links above the folder are allowed, so the parent that counts is the one found after following
  // them, not the one spelled in the path.
  Result<fs::path> real = files::realPath(folder);
  if (!real) return real.error();
  struct stat parent;
  if (::stat(real.value().parent_path().c_str(), &parent) != 0)
    return refusedFolder(folder, "the folder it is in can’t be read");
  // In a sticky folder, users cannot rename or delete each other's entries. A root-owned parent of
  // mode 1777 passes; one of mode 0777 is refused.
  const bool othersMayReplaceIt = (parent.st_mode & S_IWOTH) && !(parent.st_mode & S_ISVTX);
  if ((parent.st_uid != geteuid() && parent.st_uid != 0) || othersMayReplaceIt)
    return refusedFolder(folder, "it is in a folder that other users can change");
  return {};
}

}  // namespace

Status preparePrivateFolders(const fs::path& outer, const fs::path& inner) {
  // Each checked before anything is made in it, or through it.
  for (const fs::path& folder : {outer, inner}) {
    if (Status link = checkNotALink(folder); !link) return link;
    if (Status made = files::createDirectories(folder, 0700); !made) return made;
    if (Status checked = checkOwnFolder(folder); !checked) return checked;
  }
  // A folder made before Tessel made its folders private, or by hand.
  struct stat st;
  // Only the owner's bits are kept: 0755 becomes 0700, and 0500 is left as it is.
  if (::stat(outer.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
      ::chmod(outer.c_str(), st.st_mode & 0700) != 0) {
    return PlatformError{
        errnoCode(errno), outer.string(),
        "“" + files::lastPathComponent(outer).string() + "” couldn’t be made private to you."};
  }
  return {};
}

Status checkPrivateFolders(const fs::path& outer, const fs::path& inner) {
  for (const fs::path& folder : {outer, inner}) {
    if (Status checked = checkOwnFolder(folder); !checked) return checked;
  }
  return {};
}

}  // namespace tessel
