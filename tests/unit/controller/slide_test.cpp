#include "controller/slide.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable frames in failure messages.
void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace tessel {
namespace {

// A 1440 x 900 screen whose top 25 pixels are taken by a panel.
const QRectF kScreen(0, 0, 1440, 900);
const QRectF kWorkArea(0, 25, 1440, 875);

TEST(EdgeScreen, ThePrimaryUnlessAScreenLiesToItsRight) {
  const QRect left(0, 0, 1440, 900);
  const QRect right(1440, 0, 1440, 900);
  const QRect rightLower(1440, 300, 1280, 1024);
  const QRect above(0, -900, 1440, 900);
  const QRect farLeft(-1920, 0, 1920, 1080);
  struct Case {
    const char* what;
    std::vector<QRect> screens;
    int primary;
    int expected;
  } cases[] = {
      {"no screens", {}, 0, -1},
      {"one", {left}, 0, 0},
      {"left primary, one to its right: the right one", {left, right}, 0, 1},
      {"right primary: itself", {left, right}, 1, 1},
      {"listed the other way round", {right, left}, 1, 0},
      {"primary with one above and one to its left: itself", {farLeft, above, left}, 2, 2},
      {"three in a row, the middle primary: the right end", {farLeft, left, right}, 1, 2},
      {"two right ends at one edge: the one nearer the primary's middle",
       {left, QRect(1440, -900, 1440, 900), right},
       0,
       2},
      {"a lower screen to the right", {left, rightLower}, 0, 1},
      {"a primary the list does not have counts as the first", {left, right}, 5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edgeScreen(c.screens, c.primary), c.expected) << c.what;
  }
}

TEST(PanelFrame, ClosedAndOpenOnAScreenWithAPanel) {
  struct Case {
    QSizeF size;
    QRectF expected;
  } cases[] = {
      {{26, 124}, {1414, 400.5, 26, 124}},
      {{172, 210}, {1268, 357.5, 172, 210}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panelFrame(kScreen, kWorkArea, c.size), c.expected) << c.size.width();
  }
}

TEST(PanelFrame, RightEdgeIsTheWorkAreasWhereAPanelTakesTheScreensRightEdge) {
  // A window under a panel's strut is moved by the window manager (openbox
  // by the strut's width) or covered by the panel: the shelf stands at the
  // work area's right edge instead, centred on the work area's height.
  struct Case {
    const char* what;
    QRectF screen;
    QRectF workArea;
    QRectF expected;  // closed
  } cases[] = {
      {"panel on the right", kScreen, {0, 0, 1416, 900}, {1390, 388, 26, 124}},
      {"panels right and top", kScreen, {0, 25, 1400, 875}, {1374, 400.5, 26, 124}},
      {"panels left and bottom", kScreen, {40, 0, 1400, 860}, {1414, 368, 26, 124}},
      {"right screen of two, panel on its right",
       {1440, 0, 1280, 800},
       {1440, 0, 1240, 800},
       {2654, 338, 26, 124}},
      // Nonsense from the window system: the screen's own edge and middle.
      {"empty work area", kScreen, {}, {1414, 388, 26, 124}},
      {"work area on another screen", kScreen, {1440, 0, 1280, 800}, {1414, 388, 26, 124}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panelFrame(c.screen, c.workArea, {26, 124}), c.expected) << c.what;
  }
}

TEST(AvailableSize, HeightIsTheSmallerOfEightyPercentAndTheWorkArea) {
  EXPECT_EQ(availableSize(kScreen, kWorkArea), QSizeF(1440, 720));
  // A tall dock taking more than a fifth: the work area limits.
  EXPECT_EQ(availableSize(kScreen, QRectF(0, 25, 1440, 600)), QSizeF(1440, 600));
}

TEST(EasedProgress, EndsAndMiddle) {
  struct Case {
    double t;
    bool forDrop;
    double expected;
  } cases[] = {
      {0, true, 0},  {1, true, 1},  {0.5, true, 7.0 / 8.0},
      {0, false, 0}, {1, false, 1}, {0.5, false, 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(easedProgress(c.t, c.forDrop), c.expected) << c.t << " " << c.forDrop;
  }
  // Smoother-step starts gently: far behind the cubic ease-out early on.
  EXPECT_LT(easedProgress(0.1, false), easedProgress(0.1, true) / 10);
}

TEST(RevealForWidth, ZeroUntilClosedWidthLinearToOneColumnThenOne) {
  struct Case {
    qreal width;
    double expected;
  } cases[] = {
      {20, 0}, {26, 0}, {99, 0.5}, {172, 1}, {326, 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(revealForWidth(c.width), c.expected) << c.width;
}

TEST(Tick, FirstTickIsAtTheStartAndTheLastAtTheTarget) {
  Slide s{QRectF(1414, 400, 26, 124), QRectF(1114, 300, 326, 300), kSlideDuration, false, true, {}};
  SlideStep first = tick(s, 100.0);
  EXPECT_EQ(first.frame, s.start);
  EXPECT_DOUBLE_EQ(first.reveal, 0);
  EXPECT_FALSE(first.finalReveal);

  SlideStep mid = tick(s, 100.0 + kSlideDuration / 2);
  EXPECT_NEAR(mid.frame.width(), 26 + 300 * 0.5, 1e-6);
  EXPECT_NEAR(mid.frame.y(), 350, 1e-6);
  EXPECT_DOUBLE_EQ(mid.reveal, 1);  // 176 wide: past one column

  SlideStep last = tick(s, 100.0 + kSlideDuration + 5);  // a late tick does not overshoot
  EXPECT_EQ(last.frame, s.target);
  ASSERT_TRUE(last.finalReveal);
  EXPECT_EQ(*last.finalReveal, 1);
}

TEST(Tick, ClosingSlideEndsHidden) {
  Slide s{
      QRectF(1268, 332, 172, 210), QRectF(1414, 375, 26, 124), kSlideDuration, false, false, {}};
  tick(s, 0);
  SlideStep last = tick(s, kSlideDuration);
  EXPECT_EQ(last.frame, s.target);
  EXPECT_EQ(*last.finalReveal, 0);
}

TEST(Tick, ZeroDurationFinishesAtOnce) {
  // 0/0 is NaN, which must count as done rather than stall the slide.
  Slide s{QRectF(0, 0, 26, 124), QRectF(0, 0, 172, 210), 0, false, true, {}};
  SlideStep step = tick(s, 5);
  EXPECT_EQ(step.frame, s.target);
  EXPECT_TRUE(step.finalReveal);
}

}  // namespace
}  // namespace tessel
