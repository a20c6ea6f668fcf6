// The panel's movement, driven without widgets: a frame that moves only as
// told, and the reveals it was given.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <vector>

#include "controller/motion.h"

namespace tessel::testing {
namespace {

const QRect kClosed(774, 338, 26, 124);
const QRect kOpen(628, 295, 172, 210);

class MotionTest : public ::testing::Test {
 protected:
  MotionTest()
      : motion_(Motion::Panel{[this] { return frame_; }, [this](const QRect& f) { frame_ = f; },
                              [this](double reveal) { reveals_.push_back(reveal); }}) {
    motion_.setClock([this] { return now_; });
  }

  bool timerLeft() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !motion_.findChildren<QTimer*>().empty();
  }

  QRect frame_ = kClosed;
  std::vector<double> reveals_;
  double now_ = 100;
  Motion motion_;
};

// Already there, whether sliding was asked for or not, for a drop or not:
// the frame stays and only the reveal is set, with no timer. Within half a
// pixel is there: frames are whole pixels.
TEST_F(MotionTest, APlacementThatFindsThePanelInPlaceOnlySetsTheReveal) {
  for (const bool forDrop : {false, true}) {
    for (const bool open : {false, true}) {
      for (const QRectF target : {QRectF(kClosed), QRectF(kClosed).translated(0.3, -0.3)}) {
        SCOPED_TRACE(std::string(forDrop ? "for a drop, " : "") + (open ? "open" : "closed"));
        reveals_.clear();
        motion_.moveTo(target, open, /*animated=*/true, forDrop);
        EXPECT_FALSE(motion_.isSliding());
        EXPECT_EQ(frame_, kClosed);
        EXPECT_EQ(reveals_, std::vector<double>{open ? 1.0 : 0.0});
        EXPECT_FALSE(timerLeft());
      }
    }
  }
}

TEST_F(MotionTest, APlacementWithoutAnimationStopsTheSlideUnderWayAndJumps) {
  motion_.moveTo(QRectF(kOpen), true, /*animated=*/true, false);
  ASSERT_TRUE(motion_.isSliding());
  motion_.tick();
  now_ += 0.19;
  motion_.tick();
  ASSERT_NE(frame_, kClosed);
  ASSERT_NE(frame_, kOpen);

  reveals_.clear();
  motion_.moveTo(QRectF(kOpen), true, /*animated=*/false, false);
  EXPECT_FALSE(motion_.isSliding());
  EXPECT_EQ(frame_, kOpen);
  EXPECT_EQ(reveals_, std::vector<double>{1.0});
  EXPECT_FALSE(timerLeft());
  now_ += 1;
  motion_.tick();  // a tick the stopped timer had still queued moves nothing
  EXPECT_EQ(frame_, kOpen);
}

}  // namespace
}  // namespace tessel::testing
