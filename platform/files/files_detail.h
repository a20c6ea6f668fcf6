#pragma once

// Pieces of the file layer shared between its source files and reachable
// from its tests; not for use above platform/.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/result.h"

namespace tessel::files::detail {

namespace fs = std::filesystem;

// What was being done when a call failed; picks the verb of the description.
enum class Operation { kCopy, kMove, kRemove, kOpen, kCreate, kSync };

// The name a description shows for `path`: its last component, ignoring
// trailing separators; the whole path when it has none ("/").
std::string displayName(const fs::path& path);

// An errno failure about `path`, described with `name` (displayName(path)
// when empty).
PlatformError posixError(int code, Operation operation, const fs::path& path,
                         const std::string& name = {});

// A socket cannot be recreated as a copy; refusing it is clearer than an
// empty file in its place.
PlatformError socketRefusedError(const fs::path& path, const std::string& name);

// An open file descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and returns close()'s errno (0 on success).
  int close();

 private:
  int fd_ = -1;
};

// A folder's entry names other than "." and "..", read from an open folder
// (the descriptor stays open and is not moved). Returns errno or 0.
int readNames(int dirFd, std::vector<std::string>& names);

// The folder to open and the name in it for `path` (a path without a
// parent part lists in the working folder).
struct Split {
  fs::path parent;
  std::string name;
};
Split splitPath(const fs::path& path);

// How copyFileData moves bytes.
enum class DataMethod {
  kBest,           // reflink, then copy_file_range, then read/write
  kCopyFileRange,  // copy_file_range, then read/write where refused
  kReadWrite,      // read/write only
};

// Copies the data of the regular file `in` into the empty regular file
// `out`, keeping holes, and sets `out`'s size to `in`'s. Returns errno or 0;
// `failedOnRead` tells whether the source or the destination failed. With a
// `writebackChunk` above 0 the bytes go in pieces of at most that size, and
// the disk starts writing each piece as soon as it is in (not waited for), so
// that a later fsync finds little left to do.
int copyFileData(int in, int out, const struct stat& inStat, DataMethod method, bool& failedOnRead,
                 off_t writebackChunk = 0);

// Copies extended attributes from `in` to `out` (both open descriptors);
// a destination file system without them is not an error. Returns errno or 0.
int copyXattrs(int in, int out);

// The move used where renameat2's no-replace flag is not available.
Status moveWithoutRenameFlag(const fs::path& from, const fs::path& to, const std::string& name);

}  // namespace tessel::files::detail
