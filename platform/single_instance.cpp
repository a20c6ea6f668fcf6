#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {
namespace {

// A folder of our own: another user could have made /tmp/tessel-<uid>
// first, to hold the lock against us.
bool isPrivateFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

std::string lockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat st {};
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return runtime;
  }
  const std::string fallback = "/tmp/tessel-" + std::to_string(getuid());
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return isPrivateFolder(fallback) ? fallback : std::string();
}

int held = -1;

}  // namespace

bool acquireSingleInstance() {
  if (held >= 0) return true;
  const std::string folder = lockFolder();
  if (folder.empty()) return true;
  const std::string path = folder + "/" TESSEL_APP_ID ".lock";
  // Close-on-exec: a program we start must not keep the lock after we end.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    return !taken;
  }
  held = fd;
  return true;
}

void releaseSingleInstance() {
  if (held < 0) return;
  close(held);
  held = -1;
}

}  // namespace tessel
