// Recursive copy that never follows a link and never opens a special file.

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

// The copy belongs to us, so set-id bits would grant another owner's rights.
mode_t keptMode(const struct stat& st) {
  mode_t mode = st.st_mode & 07777;
  if (st.st_uid != geteuid()) mode &= ~S_ISUID;
  if (st.st_gid != getegid()) mode &= ~S_ISGID;
  return mode;
}

bool sameItem(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// One side of a copy step: the open folder, the name in it, and the full
// path for messages.
struct Place {
  int dir;
  const std::string& name;
  const fs::path& path;
};

class TreeCopier {
 public:
  explicit TreeCopier(const CopyOptions& options) : options_(options) {}

  Status copyEntry(const Place& from, const Place& to) {
    struct stat st;
    if (fstatat(from.dir, from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return sourceError(errno, from);
    switch (st.st_mode & S_IFMT) {
      case S_IFREG:
        return copyFile(from, to, st);
      case S_IFDIR:
        // Never descend into the copy being made (a folder copied into itself).
        if (haveRoot_ && st.st_dev == root_.st_dev && st.st_ino == root_.st_ino) return {};
        return copyDirectory(from, to, st);
      case S_IFLNK:
        return copyLink(from, to, st);
      case S_IFIFO:
      case S_IFCHR:
      case S_IFBLK:
        return copySpecial(from, to, st);
      case S_IFSOCK:
        return detail::socketRefusedError(from.path, detail::displayName(from.path));
      default:
        return sourceError(ENOTSUP, from);
    }
  }

 private:
  // Descriptions always name the source's item: the destination may be a
  // hidden staging name the user never saw.
  static PlatformError sourceError(int code, const Place& from) {
    return detail::posixError(code, Operation::kCopy, from.path);
  }
  static PlatformError destinationError(int code, const Place& from, const Place& to) {
    return detail::posixError(code, Operation::kCopy, to.path, detail::displayName(from.path));
  }
  // The item was replaced between looking and opening.
  static int changedIfSwapped(int code) { return code == ELOOP || code == ENOTDIR ? ESTALE : code; }

  Status copyFile(const Place& from, const Place& to, const struct stat& seen) {
    // O_NONBLOCK: should the file have become a FIFO meanwhile, open() must
    // not wait for a writer.
    UniqueFd in(openat(from.dir, from.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.valid()) return sourceError(changedIfSwapped(errno), from);
    struct stat st;
    if (fstat(in.get(), &st) != 0) return sourceError(errno, from);
    if (!sameItem(st, seen)) return sourceError(ESTALE, from);

    UniqueFd out(openat(to.dir, to.name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return destinationError(errno, from, to);
    bool failedOnRead = false;
    if (const int error = detail::copyFileData(in.get(), out.get(), st, detail::DataMethod::kBest,
                                               failedOnRead, writebackChunk())) {
      return failedOnRead ? sourceError(error, from) : destinationError(error, from, to);
    }
    if (const int error = detail::copyXattrs(in.get(), out.get()))
      return destinationError(error, from, to);
    if (fchmod(out.get(), keptMode(st)) != 0) return destinationError(errno, from, to);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out.get(), times) != 0) return destinationError(errno, from, to);
    if (const int error = out.close()) return destinationError(error, from, to);
    return {};
  }

  Status copyDirectory(const Place& from, const Place& to, const struct stat& seen) {
    UniqueFd source(
        openat(from.dir, from.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) return sourceError(changedIfSwapped(errno), from);
    struct stat st;
    if (fstat(source.get(), &st) != 0) return sourceError(errno, from);
    if (!sameItem(st, seen)) return sourceError(ESTALE, from);

    // Private until complete; the real mode is set once the contents are in.
    if (mkdirat(to.dir, to.name.c_str(), 0700) != 0) return destinationError(errno, from, to);
    UniqueFd target(
        openat(to.dir, to.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.valid()) return destinationError(errno, from, to);
    if (!haveRoot_ && fstat(target.get(), &root_) == 0) haveRoot_ = true;

    std::vector<std::string> names;
    if (const int error = detail::readNames(source.get(), names)) return sourceError(error, from);
    for (const std::string& name : names) {
      const fs::path fromPath = from.path / name;
      const fs::path toPath = to.path / name;
      if (Status status = copyEntry({source.get(), name, fromPath}, {target.get(), name, toPath});
          !status) {
        return status;
      }
    }

    if (const int error = detail::copyXattrs(source.get(), target.get()))
      return destinationError(error, from, to);
    if (fchmod(target.get(), keptMode(st)) != 0) return destinationError(errno, from, to);
    // Last, because adding the contents changed the folder's times.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(target.get(), times) != 0) return destinationError(errno, from, to);
    return {};
  }

  // Links, FIFOs and device nodes carry no user.* attributes on Linux
  // (xattr(7)), so only regular files and folders get theirs copied.
  Status copyLink(const Place& from, const Place& to, const struct stat& st) {
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    for (;;) {
      const ssize_t length = readlinkat(from.dir, from.name.c_str(), target.data(), target.size());
      if (length < 0) return sourceError(errno == EINVAL ? ESTALE : errno, from);
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(target.size() * 2);  // the link grew since fstatat
    }
    if (symlinkat(target.c_str(), to.dir, to.name.c_str()) != 0)
      return destinationError(errno, from, to);
    return setTimes(from, to, st);
  }

  Status copySpecial(const Place& from, const Place& to, const struct stat& st) {
    const mode_t mode = keptMode(st);
    const int made = S_ISFIFO(st.st_mode) ? mkfifoat(to.dir, to.name.c_str(), mode)
                                          : mknodat(to.dir, to.name.c_str(),
                                                    (st.st_mode & S_IFMT) | mode, st.st_rdev);
    if (made != 0) return destinationError(errno, from, to);
    // mkfifo and mknod apply the umask; the copy keeps the source's mode.
    if (fchmodat(to.dir, to.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOTSUP) {
      return destinationError(errno, from, to);
    }
    return setTimes(from, to, st);
  }

  static Status setTimes(const Place& from, const Place& to, const struct stat& st) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(to.dir, to.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      return destinationError(errno, from, to);
    }
    return {};
  }

  // Small enough that the disk starts early on a large file, large enough
  // that the extra calls cost nothing next to the bytes: 4 MiB measured
  // best here (1 to 128 MiB tried, bench/store).
  off_t writebackChunk() const { return options_.startWriteback ? off_t{4} << 20 : 0; }

  CopyOptions options_;
  bool haveRoot_ = false;
  struct stat root_ {};
};

}  // namespace

Status copyItem(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  const detail::Split source = detail::splitPath(from);
  const detail::Split target = detail::splitPath(to);
  UniqueFd sourceParent(open(source.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!sourceParent.valid()) return detail::posixError(errno, Operation::kCopy, from);
  UniqueFd targetParent(open(target.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!targetParent.valid()) {
    return detail::posixError(errno, Operation::kCopy, to, detail::displayName(from));
  }
  // `to` must not exist: every item below is made with O_EXCL, mkdirat,
  // symlinkat, mkfifoat or mknodat, all of which refuse an existing name.
  TreeCopier copier(options);
  return copier.copyEntry({sourceParent.get(), source.name, from},
                          {targetParent.get(), target.name, to});
}

}  // namespace tessel::files
