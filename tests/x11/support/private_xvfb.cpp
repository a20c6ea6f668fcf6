/*
 * Runs an Xvfb as a child process and learns its display number through a pipe. start forks, hands
 * the write end to the server as descriptor 3 and reads until a newline arrives. It does not set
 * DISPLAY; the caller takes the name from display().
 */
#include "private_xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace tessel::testing_x11 {

PrivateXvfb::~PrivateXvfb() {
  stop();
}

bool PrivateXvfb::start(std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return false;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    // The write end must survive exec: dup2 clears O_CLOEXEC on the copy.
    if (fds[1] == 3) {
      // Here dup2 onto the same number would do nothing and leave close-on-exec set, so the flag
      // is cleared directly.
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(fds[1], 3);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);

  std::string number;
  // One deadline covers the whole number, so bytes that trickle in cannot extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    error = "Xvfb did not report a display";
    stop();
    return false;
  }
  number.pop_back();
  display_ = ":" + number;
  return true;
}

void PrivateXvfb::stop() {
  // Makes a repeated stop harmless, such as the destructor's after a failed start.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace tessel::testing_x11
