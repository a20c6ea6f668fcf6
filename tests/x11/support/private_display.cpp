/*
 * Starts and stops child programs, among them an Xvfb for the test process, and spins Qt's event
 * loop for the tests. Children go through one fork and exec helper that ties their lives to the
 * parent. The display constructor passes the server one end of a pipe, reads the chosen number
 * from the other and then sets DISPLAY, so the object must exist before anything connects.
 */
#include "tests/x11/support/private_display.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessel::testing {
namespace {

pid_t forkExec(const std::vector<std::string>& argv, bool quiet) {
  // The pointers refer to argv's own strings. The array is built before the fork, so the child
  // need not allocate memory.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, its death signal was missed; a changed parent PID
    // reveals that.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      if (quiet) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

pid_t spawnProgram(const std::vector<std::string>& argv, bool quiet) {
  return forkExec(argv, quiet);
}

int runProgram(const std::vector<std::string>& argv) {
  const pid_t pid = forkExec(argv, false);
  int status = 0;
  // A signal can interrupt the wait, so it is taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stopProgram(pid_t pid) {
  // kill treats 0 and negative values as process groups or all processes, so they must not reach
  // it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // 100 polls of 20 ms give the program about two seconds to exit.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

PrivateDisplay::PrivateDisplay() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // The server writes the display number it chose to this descriptor.
  pid_ = forkExec({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                   "-nolisten", "tcp", "-noreset"},
                  true);  // the pipe is inherited: it is not close-on-exec
  // With our copy closed, read reports end of file if the server exits without writing a number.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, n);
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    stopProgram(pid_);
    throw std::runtime_error("Xvfb did not start");
  }
  // For example, "99" and a newline become ":99".
  name_ = std::string(":").append(number, 0, number.find('\n'));
  setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  stopProgram(pid_);
}

bool spinUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() >= timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void spinFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace tessel::testing
