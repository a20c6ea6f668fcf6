/*
 * Pins the shelf's geometry to exact numbers, calling the layout functions directly without
 * creating a widget. The metrics tests turn an entry count and the available room into columns,
 * list size and panel size; the frame tests then start from such sizes, for example 172 by 210
 * with a list 148 wide, and place the parts within them. Other tests cover which tiles are in
 * view, the fading tab, the scroll arrows and the tab's drawing, and the last ones check regions
 * pixel by pixel against the paths they stand for. The tests share no state, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <QRegion>
#include <cmath>
#include <ostream>

#include "panel_view/shape_region.h"
#include "panel_view/shelf_layout.h"

// Found by argument-dependent lookup, so in Qt's (global) namespace.
void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
void PrintTo(const QPointF& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}
namespace tessel {
// Prints the range as half-open, the way the tests read it: end is one past the last entry. It
// stands outside the unnamed namespace because argument-dependent lookup for TileWindow searches
// tessel itself.
void PrintTo(const TileWindow& w, std::ostream* os) {
  *os << "[" << w.begin << ", " << w.end << ")";
}
}  // namespace tessel

namespace tessel {
namespace {

// The card and the tab are placed in the view, the other frames in the card, which is why the
// background starts at (0, 0). The card spans x 5 to 159 and the tab starts at 172 - 20 = 152, so
// they overlap by 7.
TEST(ShelfFrames, OneColumnOpenShelf) {
  const ShelfFrames f = shelfFrames({172, 210}, false, 148);
  EXPECT_EQ(f.card, QRectF(5, 6, 154, 198));
  EXPECT_EQ(f.background, QRectF(0, 0, 154, 198));
  EXPECT_EQ(f.glass, QRectF(0, 0, 154, 198));
  EXPECT_EQ(f.tint, QRectF(0, 0, 154, 198));
  EXPECT_EQ(f.emblem, QRectF(14, 19, 34, 34));
  EXPECT_EQ(f.title, QRectF(48, 16, 58, 22));
  EXPECT_EQ(f.close, QRectF(119, 14, 24, 24));
  EXPECT_EQ(f.count, QRectF(48, 38, 58, 17));
  EXPECT_EQ(f.headerDivider, QRectF(16, 73, 122, 1));
  EXPECT_EQ(f.scroll, QRectF(3, 86, 148, 104));
  EXPECT_EQ(f.scrollUp, QRectF(56, 71, 42, 18));
  EXPECT_EQ(f.scrollDown, QRectF(56, 172, 42, 18));
  EXPECT_EQ(f.tab, QRectF(152, 55, 20, 100));
}

// The count keeps its slot under the title while its text fits; a wider one
// gets the room it needs, centred under the title as far as the emblem on
// its left and the card's margin on its right allow.
TEST(CountFrame, WidensWithinTheHeaderForALongCount) {
  // The slot under the title is centred at 48 + 29 = 77.
  const ShelfFrames f = shelfFrames({172, 210}, false, 148);
  struct Case {
    qreal textWidth;
    QRectF frame;
  };
  // Up to 58 the slot stays as it is. Centring a width of 62 on 77 would start it at 46, under the
  // emblem that ends at 48, so the frame starts at 50 instead. From there at most 90 fits, ending
  // at 140, which is 14 short of the card's right edge; a text of 130 is held to that.
  for (const Case& c : {Case{40, QRectF(48, 38, 58, 17)}, Case{58, QRectF(48, 38, 58, 17)},
                        Case{62, QRectF(50, 38, 62, 17)}, Case{84, QRectF(50, 38, 84, 17)},
                        Case{90, QRectF(50, 38, 90, 17)}, Case{130, QRectF(50, 38, 90, 17)}}) {
    SCOPED_TRACE(c.textWidth);
    EXPECT_EQ(countFrame(f, c.textWidth), c.frame);
  }
  // Two columns: room to stay centred under the title.
  const ShelfFrames wide = shelfFrames({326, 210}, false, 302);
  EXPECT_EQ(countFrame(wide, 90), QRectF(wide.count.center().x() - 45, 38, 90, 17));
}

// When the list scrolls, it gives up 18 at its bottom to the lower arrow. The card is 548 high, so
// the list ends at 548 - 8 - 18 = 522, exactly where the arrow begins. Without scrolling, the
// arrow's frame lies over the end of the list.
TEST(ShelfFrames, ScrollingTwoColumnsLeaveTheLowerArrowItsBand) {
  const ShelfFrames f = shelfFrames({326, 560}, true, 302);
  EXPECT_EQ(f.card, QRectF(5, 6, 308, 548));
  EXPECT_EQ(f.scroll, QRectF(3, 86, 302, 436));  // 560 - 124 high
  EXPECT_EQ(f.scrollDown, QRectF(133, 522, 42, 18));
  // Centred between the divider's bottom (74) and the list's top (86).
  EXPECT_EQ(f.scrollUp, QRectF(133, (74 + 86 - 18) * 0.5, 42, 18));
  EXPECT_EQ(f.tab, QRectF(306, 230, 20, 100));
}

// Sizes below the open one, down to nothing, must not produce negative frames. The right and
// bottom edges stay tied to the view, so the card's left and top give way: in a view 0 wide the
// card runs from -167 to -13.
TEST(ShelfFrames, TinyViewsKeepEverySizeAtZeroOrMore) {
  for (const QSizeF size : {QSizeF(0, 0), QSizeF(26, 124), QSizeF(100, 11), QSizeF(172, 90)}) {
    for (const bool scrolls : {false, true}) {
      const ShelfFrames f = shelfFrames(size, scrolls, 148);
      SCOPED_TRACE(testing::Message()
                   << size.width() << " x " << size.height() << " scrolls " << scrolls);
      EXPECT_EQ(f.card.width(), 154);  // never narrower than one column
      EXPECT_GE(f.card.height(), 0);
      EXPECT_GE(f.scroll.height(), 0);
      EXPECT_EQ(f.card.right(), size.width() - 13);  // the tab overlaps its last 7 pixels
      // In a view 11 high the bottom is 5, above the card's usual top of 6, so the top has to move
      // up for the height to stay at zero or more.
      EXPECT_EQ(f.card.bottom(), size.height() - 6);
      EXPECT_EQ(f.tab.right(), size.width());
      // The list ends above the lower arrow's band, however low the card.
      EXPECT_EQ(f.scroll.bottom(), f.card.height() - 8 - (scrolls ? 18 : 0));
    }
  }
}

// One row of the table: the entries, pending copies and available room that go in, then the
// metrics expected back.
struct MetricsCase {
  const char* name;
  std::size_t entries;
  int pending;
  QSizeF available;
  int columns, rows;
  qreal listWidth, listHeight;
  bool scrolls;
  qreal idealWidth, idealHeight;
  const char* count;
};

// Lets a failure show the case's name; without this, GoogleTest would print the struct as raw
// bytes.
void PrintTo(const MetricsCase& c, std::ostream* os) {
  *os << c.name;
}

class ShelfMetricsTest : public testing::TestWithParam<MetricsCase> {};

// The sizes are compared exactly. That works because the values in the table are whole or half
// numbers, which floating point holds without rounding.
TEST_P(ShelfMetricsTest, DecidesColumnsRowsAndSize) {
  const MetricsCase& c = GetParam();
  const ShelfMetrics m = shelfMetrics(c.entries, c.pending, c.available);
  EXPECT_EQ(m.columns, c.columns);
  EXPECT_EQ(m.rows, c.rows);
  EXPECT_EQ(m.listWidth, c.listWidth);
  EXPECT_EQ(m.listHeight, c.listHeight);
  EXPECT_EQ(m.needsVerticalScroll, c.scrolls);
  EXPECT_EQ(m.idealWidth, c.idealWidth);
  EXPECT_EQ(m.idealHeight, c.idealHeight);
  EXPECT_EQ(m.countText.toStdString(), c.count);
}

// The panel is the list plus 24 across and 106 down, with its height capped at the room available.
// Two columns need 302 + 24 = 326, so 325.5 leaves one. Twenty entries make 10 rows, 1040 high;
// 1146 exceeds 560, so the list scrolls but keeps its full height. An empty shelf still has one
// row. Pending copies change only the text: 3 entries with 2 pending remain 2 rows. The names
// become test names, which allow only letters, digits and underscores, hence twoAt325_5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShelfMetricsTest,
    testing::Values(
        MetricsCase{"empty", 0, 0, {1440, 800}, 1, 1, 148, 104, false, 172, 210, "0 items"},
        MetricsCase{"one", 1, 0, {1440, 800}, 1, 1, 148, 104, false, 172, 210, "1 item"},
        MetricsCase{"twoAt326", 2, 0, {326, 800}, 2, 1, 302, 104, false, 326, 210, "2 items"},
        MetricsCase{"twoAt325_5", 2, 0, {325.5, 800}, 1, 2, 148, 208, false, 172, 314, "2 items"},
        MetricsCase{"five", 5, 0, {1440, 800}, 2, 3, 302, 312, false, 326, 418, "5 items"},
        MetricsCase{"twelve", 12, 0, {1440, 1000}, 2, 6, 302, 624, false, 326, 730, "12 items"},
        MetricsCase{"twenty", 20, 0, {1440, 560}, 2, 10, 302, 1040, true, 326, 560, "20 items"},
        // 106 + 312 is exactly the room: no scrolling.
        MetricsCase{"exactFit", 5, 0, {1440, 418}, 2, 3, 302, 312, false, 326, 418, "5 items"},
        MetricsCase{
            "halfPointShort", 5, 0, {1440, 417.5}, 2, 3, 302, 312, true, 326, 417.5, "5 items"},
        MetricsCase{"copying", 3, 2, {1440, 800}, 2, 2, 302, 208, false, 326, 314, "Copying…"},
        MetricsCase{
            "copyingIntoEmpty", 0, 1, {1440, 800}, 1, 1, 148, 104, false, 172, 210, "Copying…"},
        MetricsCase{
            "lowerThanTheHeader", 0, 0, {1440, 90}, 1, 1, 148, 104, true, 172, 90, "0 items"},
        MetricsCase{"thousands",
                    1234,
                    0,
                    {200, 99999},
                    1,
                    1234,
                    148,
                    128336,
                    true,
                    172,
                    99999,
                    "1234 items"}),
    [](const testing::TestParamInfo<MetricsCase>& info) { return std::string(info.param.name); });

TEST(ShelfMetrics, MostRowsWithoutScrolling) {
  // Four one-column rows fit in 560 and five in 720, but one more does not.
  EXPECT_FALSE(shelfMetrics(4, 0, {200, 560}).needsVerticalScroll);
  // Five rows need 5 * 104 + 106 = 626, which is over 560 but within 720.
  EXPECT_TRUE(shelfMetrics(5, 0, {200, 560}).needsVerticalScroll);
  EXPECT_FALSE(shelfMetrics(5, 0, {200, 720}).needsVerticalScroll);
  // Six rows need 624 + 106 = 730, just over 720.
  EXPECT_TRUE(shelfMetrics(6, 0, {200, 720}).needsVerticalScroll);
}

// Entry 0 is at the top right and entry 1 to its left, so an odd last entry, such as number 4
// here, sits alone on the right. Rows are 104 apart and columns 154.
TEST(TileOrigin, TwoColumnsStartOnTheRightAndRowsGoDown) {
  const QPointF expected[] = {{154, 0}, {0, 0}, {154, 104}, {0, 104}, {154, 208}};
  for (std::size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(tileOrigin(i, 2), expected[i]) << i;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tileOrigin(i, 1), QPointF(0, 104.0 * i)) << i;
}

// The window keeps the same number of rows wherever the list stands, unless there are too few
// entries. At either end it is shifted rather than shortened, so a margin that has no room on one
// side is added on the other.
TEST(TileWindow, TheRowsInViewAndOneMoreAboveAndBelow) {
  struct Case {
    const char* name;
    std::size_t entries;
    int columns;
    qreal offset, viewport;
    TileWindow window;
  };
  // 436 pixels touch at most 6 rows of 104; with a row of margin each way, 8.
  const Case cases[] = {
      {"top: the margin goes below", 10000, 2, 0, 436, {0, 16}},
      {"cut row at the top", 10000, 2, 50, 436, {0, 16}},
      {"one row down", 10000, 2, 104, 436, {0, 16}},
      {"two rows down", 10000, 2, 208, 436, {2, 18}},
      {"deep", 10000, 2, 104 * 1000 + 30, 436, {1998, 2014}},
      {"bottom: the margin goes above", 10000, 2, 5000 * 104 - 436, 436, {9984, 10000}},
      {"last row half full", 9999, 2, 5000 * 104 - 436, 436, {9984, 9999}},
      {"one column", 100, 1, 104 * 10, 616, {9, 18}},
      {"fewer rows than the window", 5, 2, 0, 436, {0, 5}},
      {"no entries", 0, 2, 0, 436, {0, 0}},
      {"no viewport yet", 100, 1, 0, 0, {0, 3}},
      {"offset past the end", 20, 1, 99999, 436, {12, 20}},
  };
  // The last argument is the margin in rows. In the deep case, offset 104030 falls in row 1000;
  // one row of margin makes that 999, so the window starts at entry 1998 and takes 8 rows of 2,
  // ending before 2014. At the bottom, 8 rows from 4994 would pass row 5000, so the start moves
  // back to row 4992, entry 9984.
  for (const Case& c : cases) {
    EXPECT_EQ(tileWindow(c.entries, c.columns, c.offset, c.viewport, 1), c.window) << c.name;
  }
}

struct RevealCase {
  qreal progress;
  bool cardHidden, tabHidden;
  qreal tabAlpha;
};

// The tab's alpha is 1 - progress / 0.55, held at 0 from there on: 0.275 gives 0.5. Between 0 and
// 0.55 both the card and the tab are showing.
TEST(Reveal, CardShowsFromTheFirstStepAndTheTabFadesBy55Percent) {
  const RevealCase cases[] = {
      {0, true, false, 1},        {0.01, false, false, 1 - 0.01 / 0.55},
      {0.275, false, false, 0.5}, {0.54, false, false, 1 - 0.54 / 0.55},
      {0.55, false, true, 0},     {1, false, true, 0},
  };
  for (const RevealCase& c : cases) {
    const Reveal r = reveal(c.progress);
    EXPECT_EQ(r.cardHidden, c.cardHidden) << c.progress;
    EXPECT_EQ(r.tabHidden, c.tabHidden) << c.progress;
    EXPECT_NEAR(r.tabAlpha, c.tabAlpha, 1e-12) << c.progress;
  }
}

struct ArrowCase {
  const char* name;
  bool scrolls;
  QRectF visible;
  bool up, down;
};

// An arrow needs more than one point of hidden list on its side. The list is 1040 high, so a view
// of 436 is at the bottom at 604; at 603 it ends at 1039, and the single point left does not bring
// the lower arrow back. A view without height shows neither arrow.
TEST(ScrollArrows, ShowOnlyWhereMoreOfTheListLies) {
  const QRectF list(0, 0, 302, 1040);
  const ArrowCase cases[] = {
      {"notScrolling", false, {0, 300, 302, 436}, false, false},
      {"top", true, {0, 0, 302, 436}, false, true},
      {"withinOnePointOfTop", true, {0, 1, 302, 436}, false, true},
      {"middle", true, {0, 300, 302, 436}, true, true},
      {"withinOnePointOfBottom", true, {0, 603, 302, 436}, true, false},
      {"bottom", true, {0, 604, 302, 436}, true, false},
      {"nothingVisible", true, {0, 300, 302, 0}, false, false},
  };
  for (const ArrowCase& c : cases) {
    const ScrollArrows a = scrollArrows(c.scrolls, c.visible, list);
    EXPECT_EQ(a.up, c.up) << c.name;
    EXPECT_EQ(a.down, c.down) << c.name;
  }
}

TEST(TabOutline, RoundsTheLeftEndsAndKeepsTheRightSideStraight) {
  const QPainterPath outline = tabOutline({20, 100});
  EXPECT_FALSE(outline.contains(QPointF(3, 3)));   // beside the upper curve
  EXPECT_FALSE(outline.contains(QPointF(3, 97)));  // beside the lower curve
  EXPECT_TRUE(outline.contains(QPointF(10, 50)));  // the chevron
  EXPECT_TRUE(outline.contains(QPointF(2.5, 50)));
  EXPECT_FALSE(outline.contains(QPointF(1.5, 50)));  // the flat side is 2 in
  EXPECT_TRUE(outline.contains(QPointF(19.5, 50)));
  EXPECT_FALSE(outline.contains(QPointF(20.5, 50)));
  EXPECT_NEAR(outline.boundingRect().left(), 2, 1e-9);
  EXPECT_NEAR(outline.boundingRect().top(), 0, 1e-9);
  EXPECT_NEAR(outline.boundingRect().bottom(), 100, 1e-9);
  // Samples the centre of each pixel against its mirror image about y = 50, so 0.5 is paired with
  // 99.5. This catches a difference between the two curves that the single points above would
  // miss.
  for (qreal y = 0.5; y < 100; y += 1) {
    for (qreal x = 0.5; x < 20; x += 1) {
      ASSERT_EQ(outline.contains(QPointF(x, y)), outline.contains(QPointF(x, 100 - y)))
          << x << ", " << y;
    }
  }
}

TEST(TabChevron, PointsLeftAtTheMiddle) {
  // The chevron spans x 9 to 13, so its middle is 11. That is the middle of the visible outline,
  // which runs from 2 to 20, and not of the tab's full width.
  const Chevron c = tabChevron({20, 100});
  EXPECT_EQ(c.top, QPointF(13, 46));
  EXPECT_EQ(c.tip, QPointF(9, 50));
  EXPECT_EQ(c.bottom, QPointF(13, 54));
}

TEST(GradientLine, FarthestCornersGetThePureEndColours) {
  const QRectF bounds(2, 0, 18, 100);
  const QLineF line = gradientLine(bounds, 70);
  // Dividing by the squared length makes the dot product below run from 0 at the line's start to 1
  // at its end. A point off the line gets the value of its perpendicular foot, which is how a
  // linear gradient colours it.
  const QPointF d = (line.p2() - line.p1()) / (line.length() * line.length());
  const auto t = [&](QPointF p) { return QPointF::dotProduct(p - line.p1(), d); };
  // At 70 degrees (clockwise, y downwards) the start is at the top left, the
  // end at the bottom right, and every other corner lies between.
  EXPECT_NEAR(t(bounds.topLeft()), 0, 1e-9);      // (2, 0)
  EXPECT_NEAR(t(bounds.bottomRight()), 1, 1e-9);  // (20, 100)
  EXPECT_GT(t(bounds.bottomLeft()), 0);
  EXPECT_LT(t(bounds.bottomLeft()), 1);
  EXPECT_GT(t(bounds.topRight()), 0);
  EXPECT_LT(t(bounds.topRight()), 1);
  // The line's middle must also be the middle of the bounds, which the corner values alone do not
  // fix: sliding the whole line sideways would leave them unchanged.
  EXPECT_NEAR(line.center().x(), bounds.center().x(), 1e-9);
  EXPECT_NEAR(line.center().y(), bounds.center().y(), 1e-9);
}

// A pixel belongs to a shape region exactly when the shape touches it.
void expectCoversTouchedPixels(const QRegion& region, const QPainterPath& shape,
                               const QRect& area) {
  // Pixels outside the area go unchecked, so callers pass one larger than the shape. QRect's right
  // and bottom are the last pixels inside it, hence the <= in both loops.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRectF pixel(x + 0.02, y + 0.02, 0.96, 0.96);  // clear of mere corner contact
      const bool touched = shape.intersects(pixel);
      if (touched) {
        ASSERT_TRUE(region.contains(QPoint(x, y))) << x << ", " << y;
      }
      // The pixel is grown by 0.02 here, where it was shrunk above. If the shape touches only the
      // thin band between the two sizes, either answer is accepted, so rounding at an edge cannot
      // fail the test.
      if (!shape.intersects(QRectF(x - 0.02, y - 0.02, 1.04, 1.04))) {
        ASSERT_FALSE(region.contains(QPoint(x, y))) << x << ", " << y;
      }
    }
  }
}

TEST(ShapeRegion, RoundedRectangleTakesEveryTouchedPixelAndNoOther) {
  const QRectF rect(5, 6, 60, 70);
  QPainterPath shape;
  shape.addRoundedRect(rect, 23, 23);
  const QRegion region = roundedRectRegion(rect, 23);
  expectCoversTouchedPixels(region, shape, QRect(0, 0, 72, 82));
  EXPECT_FALSE(region.contains(QPoint(5, 6)));  // the corner itself is outside
  // With a radius of 23 the top edge is straight from x 28 to 42 and the left edge from y 29 to
  // 53, so these two pixels lie on straight parts.
  EXPECT_TRUE(region.contains(QPoint(35, 6)));
  EXPECT_TRUE(region.contains(QPoint(5, 40)));
}

TEST(ShapeRegion, TabOutlineTakesEveryTouchedPixelAndNoOther) {
  const QPainterPath outline = tabOutline({20, 100});
  const QRegion region = pathRegion(outline, 0);
  // The area leaves two spare pixels on each side of the 20 by 100 tab, so a region that spills
  // over its edge is noticed.
  expectCoversTouchedPixels(region, outline, QRect(-2, -2, 24, 104));
  EXPECT_FALSE(region.contains(QPoint(3, 3)));
  EXPECT_TRUE(region.contains(QPoint(10, 50)));
}

}  // namespace
}  // namespace tessel
