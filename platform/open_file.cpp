/*
 * Opens files by their native path bytes through open() and wraps the descriptor in a QFile that
 * owns it.
 */
#include "platform/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/files_detail.h"

namespace tessel {

Result<std::unique_ptr<QFile>> openForReading(const std::filesystem::path& path, bool nonBlocking) {
  const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return files::detail::posixError(errno, files::detail::Operation::kOpen, path);
  auto file = std::make_unique<QFile>();
  // AutoCloseHandle takes effect only once this succeeds; after a failure the descriptor is still
  // ours to close.
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return files::detail::posixError(EIO, files::detail::Operation::kOpen, path);
  }
  return file;
}

QString descriptorPath(const QFile& file) {
  // Descriptor 7 gives /proc/self/fd/7.
  return QStringLiteral("/proc/self/fd/%1").arg(file.handle());
}

}  // namespace tessel
