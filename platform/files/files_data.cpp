// Moving a regular file's bytes and extended attributes.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files_detail.h"

namespace tessel::files::detail {
namespace {

// Errors that mean "this file system cannot do it this way", not a failure.
bool refusedMethod(int error) {
  return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL ||
         error == ENOSYS || error == EBADF;
}

bool writeSideError(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
}

constexpr std::size_t kRangeChunk = std::size_t{1} << 30;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

class SegmentCopier {
 public:
  SegmentCopier(int in, int out, DataMethod method, off_t sizeHint, off_t writebackChunk)
      : in_(in),
        out_(out),
        useRange_(method != DataMethod::kReadWrite),
        sizeHint_(sizeHint),
        writeback_(writebackChunk > 0),
        chunk_(writeback_ ? static_cast<std::size_t>(writebackChunk) : kRangeChunk) {}

  // Copies [from, to) or, with to < 0, from `from` to the end of the file.
  // Returns errno or 0; end() is then the offset after the last byte copied.
  int copy(off_t from, off_t to, bool& failedOnRead) {
    off_t position = from;
    while (to < 0 || position < to) {
      const std::size_t want =
          to < 0 ? chunk_ : std::min<std::size_t>(chunk_, static_cast<std::size_t>(to - position));
      ssize_t copied = 0;
      if (useRange_) {
        off_t inOffset = position, outOffset = position;
        copied = copy_file_range(in_, &inOffset, out_, &outOffset, want, 0);
        if (copied < 0) {
          if (errno == EINTR) continue;
          if (refusedMethod(errno)) {
            useRange_ = false;
            continue;
          }
          failedOnRead = !writeSideError(errno);
          return errno;
        }
      } else {
        const int error = readWrite(position, want, copied, failedOnRead);
        if (error != 0) return error;
      }
      if (copied == 0) break;  // end of file: it may have shrunk meanwhile
      // Only a head start for the disk: an error here is no error of the
      // copy, and the fsync that follows reports any real one. Whole pieces
      // only: a small file's few pages are better written with the others
      // by the one sync at the end than as a tiny write of their own.
      if (writeback_ && static_cast<std::size_t>(copied) == want)
        sync_file_range(out_, position, copied, SYNC_FILE_RANGE_WRITE);
      position += copied;
      end_ = std::max(end_, position);
    }
    return 0;
  }

  off_t end() const { return end_; }

 private:
  int readWrite(off_t position, std::size_t want, ssize_t& copied, bool& failedOnRead) {
    if (buffer_.empty()) {
      buffer_.resize(
          std::clamp<std::size_t>(static_cast<std::size_t>(sizeHint_), 4096, kBufferSize));
    }
    ssize_t got;
    do {
      got = pread(in_, buffer_.data(), std::min(want, buffer_.size()), position);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      failedOnRead = true;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(out_, buffer_.data() + done, static_cast<std::size_t>(got - done),
                                 position + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        failedOnRead = false;
        return put < 0 ? errno : ENOSPC;  // a write that makes no progress is a full disk
      }
      done += put;
    }
    copied = got;
    return 0;
  }

  int in_, out_;
  bool useRange_;
  off_t sizeHint_;
  bool writeback_;
  std::size_t chunk_;
  off_t end_ = 0;
  std::vector<char> buffer_;
};

}  // namespace

int copyFileData(int in, int out, const struct stat& inStat, DataMethod method, bool& failedOnRead,
                 off_t writebackChunk) {
  failedOnRead = false;
  if (method == DataMethod::kBest) {
    // A reflink shares the blocks: instant, holes and size included.
    if (ioctl(out, FICLONE, in) == 0) return 0;
    if (!refusedMethod(errno) && errno != EPERM) return errno;
  }

  SegmentCopier copier(in, out, method, inStat.st_size, writebackChunk);
  // Fewer allocated blocks than the size needs means holes: copy only the
  // data segments. Otherwise skip the seeking and copy to the end.
  bool sparse = static_cast<off_t>(inStat.st_blocks) * 512 < inStat.st_size;
  off_t position = 0;
  while (sparse) {
    const off_t data = lseek(in, position, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // no data after `position`
      if (errno != EINVAL) {
        failedOnRead = true;
        return errno;
      }
      sparse = false;  // no hole support: copy the rest whole
      break;
    }
    const off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      failedOnRead = true;
      return errno;
    }
    if (const int error = copier.copy(data, hole, failedOnRead); error != 0) return error;
    position = hole;
  }
  if (!sparse) {
    if (const int error = copier.copy(position, -1, failedOnRead); error != 0) return error;
  }

  if (!sparse) return 0;  // copied to the end: already the right size
  // A trailing hole ends at the current size.
  struct stat now;
  if (fstat(in, &now) != 0) {
    failedOnRead = true;
    return errno;
  }
  if (ftruncate(out, std::max(copier.end(), now.st_size)) != 0) {
    failedOnRead = false;
    return errno;
  }
  return 0;
}

namespace {

struct XattrAccess {
  std::function<ssize_t(char*, std::size_t)> list;
  std::function<ssize_t(const char*, void*, std::size_t)> get;
  std::function<int(const char*, const void*, std::size_t)> set;
};

int copyXattrsWith(const XattrAccess& access) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = access.list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    if (size == 0) return 0;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = access.list(names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return errno;  // the list grew meanwhile: ask again
  }

  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::char_traits<char>::length(name) + 1;
    ssize_t size;
    for (;;) {
      size = access.get(name, nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      size = access.get(name, value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed since listed
      return errno;
    }
    if (access.set(name, value.data(), static_cast<std::size_t>(size)) != 0) {
      // A destination without xattrs, or a namespace only the system may
      // write (security.*, trusted.*), is no reason to fail the copy.
      const bool userName = std::char_traits<char>::compare(name, "user.", 5) == 0;
      if (errno == ENOTSUP || (errno == EPERM && !userName)) continue;
      return errno;
    }
  }
  return 0;
}

}  // namespace

int copyXattrs(int in, int out) {
  return copyXattrsWith({
      [in](char* list, std::size_t size) { return flistxattr(in, list, size); },
      [in](const char* name, void* value, std::size_t size) {
        return fgetxattr(in, name, value, size);
      },
      [out](const char* name, const void* value, std::size_t size) {
        return fsetxattr(out, name, value, size, 0);
      },
  });
}

}  // namespace tessel::files::detail
