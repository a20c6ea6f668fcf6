#include <algorithm>
#include <functional>
#include <set>

#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

class Placing : public ShelfTest {
 public:
  // One tick at `seconds` after the first.
  void tickAt(double seconds) {
    now_ = start_ + seconds;
    peer().tickSlide();
  }
  // The slide's first tick, which fixes its start.
  void firstTick() {
    start_ = now_;
    peer().tickSlide();
  }
  double start_ = 0;
};

struct AtOnceCase {
  const char* name;
  bool reduceMotion;
  std::function<void(ShelfController&)> act;
  QRect frame;
  bool open;
};

class PlacedAtOnce : public Placing, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(PlacedAtOnce, SetsTheFrameAndTheRevealWithoutATimer) {
  const AtOnceCase& c = GetParam();
  reduceMotion_ = c.reduceMotion;
  ShelfController& s = shelf();
  s.position(false, false);
  ASSERT_EQ(frame(), kClosedFrame);
  ASSERT_TRUE(showsClosed());
  // A reveal half way, which the placement must replace.
  s.shelf().updateReveal(0.3);

  c.act(s);
  EXPECT_FALSE(s.isSliding());
  EXPECT_EQ(activeTimers(), 0);
  EXPECT_EQ(frame(), c.frame);
  EXPECT_EQ(showsOpen(), c.open);
  EXPECT_EQ(showsClosed(), !c.open);
}

INSTANTIATE_TEST_SUITE_P(
    , PlacedAtOnce,
    ::testing::Values(AtOnceCase{"AnimatedButAlreadyThere", false,
                                 [](ShelfController& s) { s.position(true, false); }, kClosedFrame,
                                 false},
                      AtOnceCase{"AnimatedForADropButAlreadyThere", false,
                                 [](ShelfController& s) { s.position(true, true); }, kClosedFrame,
                                 false},
                      AtOnceCase{"OpenedWithReducedMotion", true,
                                 [](ShelfController& s) { s.toggle(); }, kOpenFrame, true},
                      AtOnceCase{"OpenedAndClosedWithReducedMotion", true,
                                 [](ShelfController& s) {
                                   s.toggle();
                                   s.toggle();
                                 },
                                 kClosedFrame, false},
                      // A placement without animation stops the slide under way and jumps.
                      AtOnceCase{"JumpDuringASlide", false,
                                 [](ShelfController& s) {
                                   s.toggle();
                                   s.position(false, false);
                                 },
                                 kOpenFrame, true},
                      AtOnceCase{"ScreensChangedDuringASlide", false,
                                 [](ShelfController& s) {
                                   s.toggle();
                                   s.screensChanged();
                                 },
                                 kOpenFrame, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Placing, AnOpenShelfAtItsTargetOnlyGetsItsRevealBack) {
  ShelfController& s = shelf();
  s.position(false, false);
  s.toggle();
  settle();
  ASSERT_EQ(frame(), kOpenFrame);
  s.shelf().updateReveal(0.3);
  s.position(true, false);
  EXPECT_FALSE(s.isSliding());
  EXPECT_TRUE(showsOpen());
}

struct SlideCase {
  const char* name;
  std::function<void(ShelfTest&)> before;  // brings the shelf to the slide's start
  std::function<void(ShelfTest&)> act;     // starts the slide
  QRect from, to;
  double duration;
  bool forDrop;
  QRect halfway;  // the frame at half the duration, give or take a pixel
  double halfwayReveal;
};

class Slides : public Placing, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(Slides, RunFromTheirFrameToTheirTargetOnTheirCurve) {
  const SlideCase& c = GetParam();
  ShelfController& s = shelf();
  s.position(false, false);
  c.before(*this);
  settle();
  ASSERT_EQ(frame(), c.from);

  c.act(*this);
  ASSERT_TRUE(s.isSliding());
  EXPECT_EQ(activeTimers(), 1);
  ASSERT_TRUE(peer().slide().has_value());
  EXPECT_EQ(peer().slide()->duration, c.duration);
  EXPECT_EQ(peer().slide()->forDrop, c.forDrop);
  EXPECT_EQ(frame(), c.from) << "the slide moves nothing before its first tick";

  firstTick();
  EXPECT_EQ(frame(), c.from);

  tickAt(c.duration / 2);
  const QRect half = frame();
  EXPECT_NEAR(half.x(), c.halfway.x(), 1);
  EXPECT_NEAR(half.y(), c.halfway.y(), 1);
  EXPECT_NEAR(half.width(), c.halfway.width(), 1);
  EXPECT_NEAR(half.height(), c.halfway.height(), 1);
  EXPECT_EQ(half.x() + half.width(), 800) << "the panel ends on the screen's edge on every tick";
  // The tab fades with the width: alpha 1 − reveal / 0.55.
  EXPECT_NEAR(view().tab()->alpha(), std::max(0.0, 1 - c.halfwayReveal / 0.55), 0.02);
  EXPECT_FALSE(view().card()->isHidden());
  EXPECT_TRUE(s.isSliding());

  tickAt(c.duration * 0.999);
  EXPECT_TRUE(s.isSliding());
  tickAt(c.duration + 1e-9);  // the first tick not before the end
  EXPECT_FALSE(s.isSliding());
  EXPECT_EQ(frame(), c.to);
  EXPECT_EQ(activeTimers(), 0);
  const bool open = s.isOpen();
  EXPECT_EQ(showsOpen(), open);
  EXPECT_EQ(showsClosed(), !open);
}

INSTANTIATE_TEST_SUITE_P(
    , Slides,
    ::testing::Values(
        // Smoother-step is half way at half the time: 26 + 146 / 2 = 99 wide.
        SlideCase{"OpenByToggle", [](ShelfTest&) {}, [](ShelfTest& t) { t.shelf().toggle(); },
                  kClosedFrame, kOpenFrame, 0.38, false, QRect(701, 317, 99, 167), 0.5},
        SlideCase{"CloseByToggle", [](ShelfTest& t) { t.shelf().toggle(); },
                  [](ShelfTest& t) { t.shelf().toggle(); }, kOpenFrame, kClosedFrame, 0.38, false,
                  QRect(701, 317, 99, 167), 0.5},
        // The cubic ease-out has gone seven eighths of the way at half the time.
        SlideCase{"OpenForAFileDrag", [](ShelfTest&) {},
                  [](ShelfTest& t) { emit t.shelf().shelf().fileDragChanged(true); }, kClosedFrame,
                  kOpenFrame, 0.24, true, QRect(646, 300, 154, 200), 0.875}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Placing, ASlideOnTheRealClockEndsAtItsTargetAndLeavesNoTimer) {
  ShelfController& s = shelf();
  peer().setClock(nullptr);
  s.position(false, false);
  s.toggle();
  ASSERT_TRUE(s.isSliding());
  std::vector<int> widths;
  ASSERT_TRUE(spinUntil([&] {
    widths.push_back(frame().width());
    return !s.isSliding();
  }));
  EXPECT_EQ(frame(), kOpenFrame);
  EXPECT_TRUE(showsOpen());
  EXPECT_EQ(activeTimers(), 0);
  EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << "an opening slide only grows";
  EXPECT_GT(std::set<int>(widths.begin(), widths.end()).size(), 2u)
      << "it went through frames between";
  drainMainQueue();
  EXPECT_TRUE(s.findChild<Motion*>()->findChildren<QTimer*>().empty())
      << "the finished slide's timer is gone";
}

TEST_F(Placing, AToggleMidSlideReversesFromWhereThePanelStands) {
  ShelfController& s = shelf();
  s.position(false, false);
  s.toggle();
  firstTick();
  tickAt(0.19);
  const QRect middle = frame();
  ASSERT_NE(middle, kClosedFrame);
  ASSERT_NE(middle, kOpenFrame);

  s.toggle();
  ASSERT_TRUE(s.isSliding());
  EXPECT_EQ(activeTimers(), 1) << "the opening slide's timer was stopped";
  EXPECT_EQ(peer().slide()->start, QRectF(middle));
  EXPECT_EQ(peer().slide()->target, QRectF(kClosedFrame));
  EXPECT_EQ(frame(), middle);
  firstTick();
  EXPECT_EQ(frame(), middle) << "no jump when the slide turns round";
  // Half the way back still takes the full 0.38 s.
  tickAt(0.3);
  EXPECT_TRUE(s.isSliding());
  EXPECT_LT(frame().width(), middle.width());
  tickAt(0.38 + 1e-9);
  EXPECT_FALSE(s.isSliding());
  EXPECT_EQ(frame(), kClosedFrame);
  EXPECT_TRUE(showsClosed());
}

TEST_F(Placing, AScreenChangeJumpsTheOpenPanelToItsPlace) {
  ShelfController& s = shelf();
  s.toggle();
  settle();
  s.panel().setGeometry(QRect(10, 10, 172, 210));  // as if the screen had moved under it
  placements_.clear();
  s.screensChanged();
  EXPECT_EQ(placements_, (std::vector<Placement>{{false, false}}));
  EXPECT_FALSE(s.isSliding());
  EXPECT_EQ(frame(), kOpenFrame);
}

}  // namespace
}  // namespace tessel::testing
