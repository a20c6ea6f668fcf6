#include "platform/signals.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <csignal>

#include "platform/quit_request.h"
#include "tests/unit/platform/spin_until.h"

namespace tessel {
namespace {

using testing::drainMainQueue;
using testing::spinUntil;

class QuitRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setQuitHandler([this] { ++requests_; });
  }
  void TearDown() override { setQuitHandler(nullptr); }

  int requests_ = 0;
};

TEST_F(QuitRequestsTest, EachSignalBecomesARequestOnTheMainThread) {
  QuitRequests routes;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const int before = requests_;
    ASSERT_EQ(std::raise(signal), 0);
    // The handler only writes to the pipe; the request itself waits for the loop.
    EXPECT_EQ(requests_, before);
    ASSERT_TRUE(spinUntil([&] { return requests_ == before + 1; }));
  }
}

TEST_F(QuitRequestsTest, SignalsThatArriveTogetherAreOneRequest) {
  QuitRequests routes;
  std::raise(SIGTERM);
  std::raise(SIGHUP);
  std::raise(SIGTERM);
  std::raise(SIGINT);
  ASSERT_TRUE(spinUntil([&] { return requests_ >= 1; }));
  drainMainQueue();
  EXPECT_EQ(requests_, 1);
}

TEST_F(QuitRequestsTest, AQuitEventIsTakenAsARequestAndClosesNothing) {
  // The session manager's "die" arrives as this event.
  QuitRequests routes;
  QWidget window;
  window.show();
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  EXPECT_EQ(requests_, 1);
  EXPECT_TRUE(window.isVisible());
  // Had Qt seen the event, it would have told every loop to leave at once.
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 7);
}

TEST_F(QuitRequestsTest, ClosingTheLastWindowDoesNotQuit) {
  QuitRequests routes;
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
}

TEST_F(QuitRequestsTest, DestructionGivesTheSignalsBackTheirFormerDisposition) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    struct sigaction before = {};
    sigaction(signal, nullptr, &before);
    {
      QuitRequests routes;
      struct sigaction during = {};
      sigaction(signal, nullptr, &during);
      EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after = {};
    sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
}

// nohup starts a program with hang-ups ignored so that it outlives its
// terminal: that is kept.
TEST_F(QuitRequestsTest, AHangUpIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  sigaction(SIGHUP, &ignore, &before);
  {
    QuitRequests routes;
    ASSERT_EQ(std::raise(SIGHUP), 0);
    drainMainQueue();
    EXPECT_EQ(requests_, 0);
    struct sigaction during = {};
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  sigaction(SIGHUP, &before, nullptr);
}

TEST(QuitRequestsWithoutHandler, ASignalStillEndsTheLoop) {
  // With no handler, postQuitRequest() quits; its Quit event must not
  // come back here as another request.
  setQuitHandler(nullptr);
  // QCoreApplication::quit() acts only inside the application's own loop.
  QuitRequests routes;
  QTimer::singleShot(0, [] { std::raise(SIGTERM); });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
}  // namespace tessel
