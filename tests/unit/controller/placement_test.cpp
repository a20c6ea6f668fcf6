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
    motion().tick();
  }
  // The slide's first tick, which fixes its start.
  void firstTick() {
    start_ = now_;
    motion().tick();
  }
  double start_ = 0;
};

struct AtOnceCase {
  const char* name;
  bool reduceMotion;
  std::function<void(Placing&)> act;
  QRect frame;
  bool open;
};

class PlacedAtOnce : public Placing, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(PlacedAtOnce, SetsTheFrameAndTheRevealWithoutATimer) {
  const AtOnceCase& c = GetParam();
  reduceMotion_ = c.reduceMotion;
  startWith({"a", "b"});
  launch();
  ASSERT_EQ(frame(), kClosedFrame);
  ASSERT_TRUE(showsClosed());
  // A reveal half way, which the placement must replace.
  shelfView().updateReveal(0.3);

  c.act(*this);
  EXPECT_FALSE(isSliding());
  EXPECT_EQ(activeTimers(), 0);
  EXPECT_EQ(frame(), c.frame);
  EXPECT_EQ(showsOpen(), c.open);
  EXPECT_EQ(showsClosed(), !c.open);
}

INSTANTIATE_TEST_SUITE_P(, PlacedAtOnce,
                         ::testing::Values(
                             // A removal's report places the panel, animated; closed, it is there.
                             AtOnceCase{"AnimatedButAlreadyThere", false,
                                        [](Placing& t) {
                                          t.view().tiles()[0]->removeEntry();
                                          t.runWorkerAndReports();
                                          ASSERT_EQ(t.entries().size(), 1u);
                                        },
                                        kClosedFrame, false},
                             AtOnceCase{"OpenedWithReducedMotion", true,
                                        [](Placing& t) { t.shelf().toggle(); },
                                        QRect(474, 295, 326, 210), true},
                             AtOnceCase{"OpenedAndClosedWithReducedMotion", true,
                                        [](Placing& t) {
                                          t.shelf().toggle();
                                          t.shelf().toggle();
                                        },
                                        kClosedFrame, false},
                             // A placement without animation stops the slide under way and jumps.
                             AtOnceCase{"ScreensChangedDuringASlide", false,
                                        [](Placing& t) {
                                          t.shelf().toggle();
                                          t.screensChanged();
                                        },
                                        QRect(474, 295, 326, 210), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A drop of a file that is gone places the panel where it already is.
TEST_F(Placing, AnOpenShelfAtItsTargetOnlyGetsItsRevealBack) {
  ShelfController& s = launch();
  s.toggle();
  settle();
  ASSERT_EQ(frame(), kOpenFrame);
  shelfView().updateReveal(0.3);
  ASSERT_TRUE(s.accept({missing("gone.txt")}));
  EXPECT_FALSE(isSliding());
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
  // The share of the way covered at half the time. Smoother-step gives 0.5, hence a tab alpha of 1
  // − 0.5 / 0.55, about 0.09. The cubic ease-out gives 1 − 0.5³ = 0.875, hence a width of 26 + 146
  // × 0.875, about 154, and an alpha below zero, which the test clamps to 0.
  double halfwayReveal;
};

class Slides : public Placing, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(Slides, RunFromTheirFrameToTheirTargetOnTheirCurve) {
  const SlideCase& c = GetParam();
  launch();
  c.before(*this);
  settle();
  ASSERT_EQ(frame(), c.from);

  c.act(*this);
  ASSERT_TRUE(isSliding());
  EXPECT_EQ(activeTimers(), 1);
  ASSERT_TRUE(motion().slide().has_value());
  EXPECT_EQ(motion().slide()->duration, c.duration);
  EXPECT_EQ(motion().slide()->forDrop, c.forDrop);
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
  EXPECT_TRUE(isSliding());

  tickAt(c.duration * 0.999);
  EXPECT_TRUE(isSliding());
  tickAt(c.duration + 1e-9);  // the first tick not before the end
  EXPECT_FALSE(isSliding());
  EXPECT_EQ(frame(), c.to);
  EXPECT_EQ(activeTimers(), 0);
  const bool open = isOpen();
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
        // (The view's report alone: files over the panel would keep its tab.)
        SlideCase{"OpenForAFileDrag", [](ShelfTest&) {},
                  [](ShelfTest& t) { emit t.shelfView().fileDragChanged(true); }, kClosedFrame,
                  kOpenFrame, 0.24, true, QRect(646, 300, 154, 200), 0.875}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Placing, ASlideOnTheRealClockEndsAtItsTargetAndLeavesNoTimer) {
  ShelfController& s = launch();
  motion().setClock(nullptr);
  s.toggle();
  ASSERT_TRUE(isSliding());
  std::vector<int> widths;
  ASSERT_TRUE(spinUntil([&] {
    widths.push_back(frame().width());
    return !isSliding();
  }));
  EXPECT_EQ(frame(), kOpenFrame);
  EXPECT_TRUE(showsOpen());
  EXPECT_EQ(activeTimers(), 0);
  EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << "an opening slide only grows";
  EXPECT_GT(std::set<int>(widths.begin(), widths.end()).size(), 2u)
      << "it went through frames between";
  drainMainQueue();
  EXPECT_TRUE(motion().findChildren<QTimer*>().empty()) << "the finished slide's timer is gone";
}

TEST_F(Placing, AToggleMidSlideReversesFromWhereThePanelStands) {
  ShelfController& s = launch();
  s.toggle();
  firstTick();
  tickAt(0.19);
  const QRect middle = frame();
  ASSERT_NE(middle, kClosedFrame);
  ASSERT_NE(middle, kOpenFrame);

  s.toggle();
  ASSERT_TRUE(isSliding());
  EXPECT_EQ(activeTimers(), 1) << "the opening slide's timer was stopped";
  EXPECT_EQ(motion().slide()->start, QRectF(middle));
  EXPECT_EQ(motion().slide()->target, QRectF(kClosedFrame));
  EXPECT_EQ(frame(), middle);
  firstTick();
  EXPECT_EQ(frame(), middle) << "no jump when the slide turns round";
  // Half the way back still takes the full 0.38 s.
  tickAt(0.3);
  EXPECT_TRUE(isSliding());
  EXPECT_LT(frame().width(), middle.width());
  tickAt(0.38 + 1e-9);
  EXPECT_FALSE(isSliding());
  EXPECT_EQ(frame(), kClosedFrame);
  EXPECT_TRUE(showsClosed());
}

TEST_F(Placing, AScreenChangeJumpsTheOpenPanelToItsPlace) {
  ShelfController& s = launch();
  s.toggle();
  settle();
  panel().setGeometry(QRect(10, 10, 172, 210));  // as if the screen had moved under it
  placements_.clear();
  screensChanged();
  EXPECT_EQ(placements_, (std::vector<Placement>{{false, false}}));
  EXPECT_FALSE(isSliding());
  EXPECT_EQ(frame(), kOpenFrame);
}

}  // namespace
}  // namespace tessel::testing
