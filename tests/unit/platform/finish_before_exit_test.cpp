// The work in flight when Qt ends the process itself, as it does when the
// display goes away: each case runs in a child process of its own, which
// starts a slow job, then ends as Qt's X11 plugin (exit) or Wayland plugin
// (a warning, then _exit) ends it. The child writes what happened, in order,
// to a pipe the test reads.

#include "platform/finish_before_exit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/dispatch.h"

namespace tessel {
namespace {

struct Ending {
  std::string text;
  int status = -1;  // the exit status, or -1 when killed
};

// Runs `body` in a child with `out` its end of the pipe; what the child
// wrote there, and how it ended.
Ending inChild(const std::function<void(int out)>& body) {
  int channel[2];
  EXPECT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    body(channel[1]);
    _exit(99);  // the body ends the process itself
  }
  close(channel[1]);
  Ending ending;
  char buffer[256];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    ending.text.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ending;
}

void say(int out, const char* text) {
  [[maybe_unused]] ssize_t written = write(out, text, std::char_traits<char>::length(text));
}

struct EndCase {
  const char* name;
  std::function<void()> end;  // how the process is ended
  int status;
};

class FinishBeforeExitTest : public ::testing::TestWithParam<EndCase> {};

// The copy in flight finishes before the process ends; the process still
// ends, with the status it was ended with.
TEST_P(FinishBeforeExitTest, TheWorkInFlightFinishesFirst) {
  const Ending ending = inChild([](int out) {
    auto* worker = new SerialQueue("test.queue");  // as the program's: never destroyed here
    FinishBeforeExit finish([worker, out] {
      worker->waitUntilIdle();
      say(out, "waited\n");
    });
    worker->post([out] {
      say(out, "copying\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      say(out, "copied\n");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    GetParam().end();
  });
  EXPECT_EQ(ending.text, "copying\ncopied\nwaited\n");
  EXPECT_EQ(ending.status, GetParam().status);
}

// With nothing in flight the end comes at once.
TEST_P(FinishBeforeExitTest, WithNothingInFlightTheEndComesAtOnce) {
  const auto started = std::chrono::steady_clock::now();
  const Ending ending = inChild([](int out) {
    auto* worker = new SerialQueue("test.queue");
    FinishBeforeExit finish([worker, out] {
      worker->waitUntilIdle();
      say(out, "waited\n");
    });
    GetParam().end();
  });
  EXPECT_EQ(ending.text, "waited\n");
  EXPECT_EQ(ending.status, GetParam().status);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FinishBeforeExitTest,
    ::testing::Values(
        EndCase{"X11", [] { std::exit(1); }, 1},
        EndCase{"X11Broke",
                [] {
                  qWarning("The X11 connection broke (error 1). Did the X11 server die?");
                  std::exit(1);
                },
                1},
        EndCase{"WaylandBroke",
                [] {
                  qWarning("The Wayland connection broke. Did the Wayland compositor die?");
                  _exit(255);
                },
                255},
        EndCase{"WaylandFatal",
                [] {
                  qWarning("The Wayland connection experienced a fatal error: Protocol error");
                  _exit(255);
                },
                255}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Qt's X11 plugin says the connection broke, then calls exit(), which
// destroys the statics made after the guard before any exit handler of the
// guard's could run: a Qt global that work in flight uses (the MIME
// database of a thumbnail) must still be there until that work is over.
struct Global {
  std::atomic<bool> alive{true};
  ~Global() { alive = false; }
};

Global& globalMadeLater() {
  static Global global;
  return global;
}

TEST(FinishBeforeExit, AfterQtSaysTheX11ConnectionBrokeStaticsOutliveTheWork) {
  const Ending ending = inChild([](int out) {
    auto* worker = new SerialQueue("test.queue");
    FinishBeforeExit finish([worker, out] {
      worker->waitUntilIdle();
      say(out, "waited\n");
    });
    Global& global = globalMadeLater();  // its destructor registered after the guard's
    worker->post([out, &global] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      say(out, global.alive ? "used\n" : "gone\n");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    std::exit(1);
  });
  EXPECT_EQ(ending.text, "used\nwaited\n");
  EXPECT_EQ(ending.status, 1);
}

// Once the program's own way out has let it go, nothing waits any more;
// and no other warning is taken for the display going away.
TEST(FinishBeforeExit, DisarmedOrOtherWarningsWaitForNothing) {
  const Ending disarmed = inChild([](int out) {
    {
      FinishBeforeExit finish([out] { say(out, "waited\n"); });
    }
    std::exit(0);
  });
  EXPECT_EQ(disarmed.text, "");
  EXPECT_EQ(disarmed.status, 0);

  const Ending other = inChild([](int out) {
    FinishBeforeExit finish([out] { say(out, "waited\n"); });
    qWarning("QXcbConnection: XCB error: 3 (BadWindow)");
    say(out, "warned\n");
    _exit(3);
  });
  EXPECT_EQ(other.text, "warned\n");
  EXPECT_EQ(other.status, 3);
}

// Qt's Wayland plugin may end the process from two threads at once: the one
// that comes second waits for the work too.
TEST(FinishBeforeExit, ASecondWayOutMeanwhileWaitsForTheFirst) {
  const Ending ending = inChild([](int out) {
    auto* worker = new SerialQueue("test.queue");
    FinishBeforeExit finish([worker, out] {
      worker->waitUntilIdle();
      say(out, "waited\n");
    });
    worker->post([out] {
      say(out, "copying\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      say(out, "copied\n");
    });
    std::thread reader([] {
      qWarning("The Wayland connection broke. Did the Wayland compositor die?");
      _exit(255);
    });
    reader.detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::exit(1);
  });
  EXPECT_EQ(ending.text, "copying\ncopied\nwaited\n");
  EXPECT_TRUE(ending.status == 1 || ending.status == 255) << ending.status;
}

// Both ways out in one process (a warning, then exit): the wait runs once.
TEST(FinishBeforeExit, RunsOnce) {
  const Ending ending = inChild([](int out) {
    FinishBeforeExit finish([out] { say(out, "waited\n"); });
    qWarning("The Wayland connection broke. Did the Wayland compositor die?");
    std::exit(4);
  });
  EXPECT_EQ(ending.text, "waited\n");
  EXPECT_EQ(ending.status, 4);
}

}  // namespace
}  // namespace tessel
