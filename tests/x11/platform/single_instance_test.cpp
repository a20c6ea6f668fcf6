// One Tessel per user: the lock taken by acquireSingleInstance(), tried
// from separate processes as separate program starts would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/single_instance.h"

namespace tessel {
namespace {

// Runs body in a child process; its result is the child's exit status.
int inChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int acquireInChild() {
  return inChild([] { return acquireSingleInstance() ? 1 : 0; });
}

// A process that takes the lock, says so, and then does what it is told:
// exit (when the pipe closes) or replace itself by another program.
struct Holder {
  pid_t pid = -1;
  int release = -1;  // write end: closing it lets the holder go

  static Holder start(bool execAfterwards) {
    int ready[2], go[2];
    // Close-on-exec: the end of the pipe shows when the holder has become the other program.
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    EXPECT_EQ(pipe(go), 0);
    Holder h;
    h.pid = fork();
    if (h.pid == 0) {
      close(ready[0]);
      close(go[1]);
      const char ok = acquireSingleInstance() ? '1' : '0';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      if (execAfterwards) {
        // A program started by Tessel must not keep the lock alive.
        dup2(go[0], STDIN_FILENO);
        execlp("cat", "cat", nullptr);
        _exit(3);
      }
      char c;
      while (read(go[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    if (execAfterwards) {
      EXPECT_EQ(read(ready[0], &ok, 1), 0);
    }
    close(ready[0]);
    h.release = go[1];
    return h;
  }
  void stop() {
    close(release);
    waitpid(pid, nullptr, 0);
  }
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-single-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(SingleInstanceTest, ASecondStartFailsWhileTheFirstRuns) {
  Holder first = Holder::start(false);
  EXPECT_EQ(acquireInChild(), 0);
  EXPECT_EQ(acquireInChild(), 0);
  first.stop();
  EXPECT_EQ(acquireInChild(), 1);
}

TEST_F(SingleInstanceTest, AskingAgainInTheSameProcessKeepsTheLock) {
  EXPECT_EQ(inChild([] { return acquireSingleInstance() && acquireSingleInstance() ? 1 : 0; }), 1);
}

TEST_F(SingleInstanceTest, AProgramItStartsDoesNotInheritTheLock) {
  Holder first = Holder::start(true);  // now running cat, which outlives the lock
  // exec closes descriptors one by one: give it a moment, not more.
  int acquired = 0;
  for (int i = 0; i < 100 && !acquired; ++i) {
    acquired = acquireInChild();
    if (!acquired) usleep(10000);
  }
  EXPECT_EQ(acquired, 1);
  first.stop();
}

TEST_F(SingleInstanceTest, OtherUsersRuntimeFoldersAreSeparate) {
  Holder first = Holder::start(false);
  char other[] = "/tmp/tessel-single-other-XXXXXX";
  ASSERT_NE(mkdtemp(other), nullptr);
  EXPECT_EQ(inChild([&] {
              setenv("XDG_RUNTIME_DIR", other, 1);
              return acquireSingleInstance() ? 1 : 0;
            }),
            1);
  first.stop();
  std::system((std::string("rm -rf '") + other + "'").c_str());
}

}  // namespace
}  // namespace tessel
