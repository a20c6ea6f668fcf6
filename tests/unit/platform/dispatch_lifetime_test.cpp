// Jobs posted to the main thread around the application object's lifetime.
// A program of its own, as these tests make and destroy that object.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <future>
#include <memory>

#include "platform/dispatch.h"

namespace tessel {
namespace {

// A job that counts its runs and holds a token, so that the test sees
// whether it ran and whether it was let go of (what waits on a job that
// will never run must be released).
struct Probe {
  std::atomic<int> runs{0};
  std::weak_ptr<int> token;

  std::function<void()> job() {
    auto held = std::make_shared<int>(0);
    token = held;
    return [this, held] { ++runs; };
  }
};

TEST(PostToMainLifetime, AJobStillQueuedWhenTheApplicationGoesIsLetGoOfUnrun) {
  int argc = 1;
  char name[] = "dispatch_lifetime_test";
  char* argv[] = {name, nullptr};
  Probe probe;
  {
    QCoreApplication app(argc, argv);
    SerialQueue worker("test.queue");
    std::promise<void> posted;
    worker.post([&] {
      postToMain(probe.job());
      posted.set_value();
    });
    posted.get_future().wait();
    ASSERT_FALSE(probe.token.expired()) << "queued, waiting for the event loop";
  }
  EXPECT_EQ(probe.runs.load(), 0);
  EXPECT_TRUE(probe.token.expired());
}

TEST(PostToMainLifetime, AJobPostedWithoutAnApplicationIsDropped) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  Probe probe;
  postToMain(probe.job());
  EXPECT_EQ(probe.runs.load(), 0);
  EXPECT_TRUE(probe.token.expired());
}

}  // namespace
}  // namespace tessel
