#include "app/detached_shelf.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessel {

std::optional<std::string> DetachedShelf::start(const char* name, bool verbose) {
  // Everything the child needs is made before fork(): after it, in a process
  // that has threads (Qt's D-Bus one), only async-signal-safe calls.
  std::string program = name;
  // By its file's own name, so that the shelf's process is called `tessel`
  // (/proc/self/exe would make it "exe"); that one when the file has gone.
  char found[4096];
  const ssize_t length = ::readlink("/proc/self/exe", found, sizeof found - 1);
  std::string file = "/proc/self/exe";
  if (length > 0) {
    found[length] = '\0';
    if (::access(found, X_OK) == 0) file = found;
  }
  std::string verboseOption = "--verbose";
  std::vector<char*> argv{program.data()};
  if (verbose) argv.push_back(verboseOption.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return std::string("cannot start the shelf: ") + std::strerror(errno);
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      if (!verbose) ::dup2(null, STDERR_FILENO);
      if (null > STDERR_FILENO) ::close(null);
    }
    // Not the caller's folder: the shelf must not keep a mount point busy.
    if (::chdir("/") != 0) {
      // The paths it is sent are absolute; any folder will do.
    }
    ::execv(file.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  ++starts_;
  return std::nullopt;
}

std::optional<int> DetachedShelf::ended() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0) return std::nullopt;
  pid_ = -1;
  if (done < 0) return 1;  // not ours to wait for any more: as if it failed
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace tessel
