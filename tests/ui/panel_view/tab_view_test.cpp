#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>

#include "panel_view/shelf_panel.h"
#include "platform/headless/headless_window_system.h"
#include "tests/ui/panel_view/pixels.h"
#include "tests/ui/panel_view/shelf_view_peer.h"

namespace tessel {
namespace {

TEST(TabViewHit, FollowsTheOutlineAndTheFade) {
  QWidget parent;
  TabView& tab = *new TabView(&parent);
  EXPECT_EQ(tab.size(), QSize(20, 100));
  EXPECT_FALSE(tab.hitTest({3, 3}));   // outside the upper curve
  EXPECT_TRUE(tab.hitTest({10, 50}));  // the chevron
  tab.setAlpha(0.16);
  EXPECT_TRUE(tab.hitTest({10, 50}));
  tab.setAlpha(0.15);
  EXPECT_FALSE(tab.hitTest({10, 50}));
  tab.setAlpha(1);
  tab.hide();
  EXPECT_FALSE(tab.hitTest({10, 50}));
}

// Clicks go through the window, so Qt itself picks the widget under the
// pointer, as it does for a real click.
class TabClickTest : public testing::Test {
 protected:
  TabClickTest() : peer(panel.view()) {
    QObject::connect(&panel.view(), &ShelfView::toggleRequested, [this] { ++toggles; });
    panel.view().update({}, 0, {1440, 800});
    panel.view().updateReveal(0.3);  // the card shows, the tab is still there
    panel.resize(172, 210);
    panel.show();
    QApplication::processEvents();
  }

  // A point of the tab, in the panel's coordinates.
  QPoint atTab(int x, int y) const { return peer.tab()->mapTo(&panel, QPoint(x, y)); }

  void click(QPoint at) {
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  }

  headless::WindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
  ShelfViewTestPeer peer;
  int toggles = 0;
};

TEST_F(TabClickTest, ClickInsideTheOutlineToggles) {
  peer.tab()->setAlpha(1);
  click(atTab(10, 50));
  EXPECT_EQ(toggles, 1);
}

TEST_F(TabClickTest, ClickBesideTheCurveFallsThroughToTheCard) {
  peer.tab()->setAlpha(1);
  const QPoint corner = atTab(3, 3);
  ASSERT_TRUE(peer.card()->geometry().contains(corner));  // the card lies beneath
  EXPECT_TRUE(peer.card()->isAncestorOf(panel.childAt(corner)) ||
              panel.childAt(corner) == peer.card());
  click(corner);
  EXPECT_EQ(toggles, 0);
}

TEST_F(TabClickTest, NearlyFadedTabLetsClicksThrough) {
  // Inside the outline and over the card.
  const QPoint over = atTab(5, 50);
  ASSERT_TRUE(peer.card()->geometry().contains(over));

  peer.tab()->setAlpha(0.16);
  EXPECT_EQ(panel.childAt(over), peer.tab());
  click(over);
  EXPECT_EQ(toggles, 1);

  peer.tab()->setAlpha(0.15);
  EXPECT_NE(panel.childAt(over), peer.tab());
  EXPECT_TRUE(peer.card()->isAncestorOf(panel.childAt(over)) || panel.childAt(over) == peer.card());
  click(over);
  EXPECT_EQ(toggles, 1);
}

TEST_F(TabClickTest, ReleaseOutsideTheOutlineDoesNothing) {
  peer.tab()->setAlpha(1);
  QTest::mousePress(peer.tab(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
  QTest::mouseRelease(peer.tab(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(toggles, 0);
}

TEST_F(TabClickTest, AccessibilityShowsAButtonThatPressesToggle) {
  QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(peer.tab());
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->role(), QAccessible::Button);
  EXPECT_EQ(tab->text(QAccessible::Name), "Open Tessel shelf");
  QAccessibleActionInterface* actions = tab->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([this] { return toggles == 1; }, 2000));
}

struct TabLook {
  const char* name;
  bool dark, highlighted;
  qreal opacity;
  QColor top, bottom, chevron;
};

void PrintTo(const TabLook& look, std::ostream* os) {
  *os << look.name;
}

class TabPixelsTest : public testing::TestWithParam<TabLook> {};

// The gradient runs top to bottom, slightly slanted. The outline leaves out
// the corners where its end colours are pure, so the samples near the top
// and the bottom lie an eighth of the way in; start and end differ by more
// than twice the tolerance, so a reversed gradient fails.
TEST_P(TabPixelsTest, PaintsGradientOutlineAndChevron) {
  const TabLook& look = GetParam();
  QWidget parent;
  parent.setPalette(appearance(look.dark));
  auto* tab = new TabView(&parent);
  tab->setGlassOpacity(look.opacity);
  tab->setHighlighted(look.highlighted);
  const QImage image = rendered(tab);

  EXPECT_TRUE(near(image.pixelColor(18, 8), look.top, 12));
  EXPECT_TRUE(near(image.pixelColor(18, 91), look.bottom, 12));

  // The flat side's outline, half a stroke outside the fill: white, faint.
  const QColor edge = image.pixelColor(1, 30);
  EXPECT_GT(edge.alpha(), 10);
  EXPECT_LT(edge.alpha(), 0.3 * 255);
  EXPECT_GT(edge.lightness(), 220);

  // The chevron's lower stroke crosses pixel (11, 47); (5, 47) is plain fill.
  const QColor stroke = image.pixelColor(11, 47);
  const QColor fill = image.pixelColor(5, 47);
  if (look.chevron.lightness() > 128) {
    EXPECT_GT(stroke.lightness(), fill.lightness() + 60);
  } else {
    EXPECT_LT(stroke.lightness(), fill.lightness() - 60);
  }
  EXPECT_GE(stroke.alpha(), fill.alpha());

  // Beside the upper curve nothing is painted.
  EXPECT_EQ(image.pixelColor(3, 3).alpha(), 0);
}

const QColor kDarkChevron = srgb(1, 1, 1, 0.75);
const QColor kLightChevron = srgb(0, 0, 0, 0.75);

INSTANTIATE_TEST_SUITE_P(
    Looks, TabPixelsTest,
    testing::Values(TabLook{"dark", true, false, 0.75, srgb(0.29, 0.30, 0.39, 0.75),
                            srgb(0.16, 0.17, 0.24, 0.75), kDarkChevron},
                    TabLook{"light", false, false, 0.75, srgb(0.83, 0.83, 0.92, 0.75),
                            srgb(0.68, 0.69, 0.80, 0.75), kLightChevron},
                    TabLook{"lightOpaque", false, false, 1, srgb(0.83, 0.83, 0.92),
                            srgb(0.68, 0.69, 0.80), kLightChevron},
                    TabLook{"darkHalf", true, false, 0.5, srgb(0.29, 0.30, 0.39, 0.5),
                            srgb(0.16, 0.17, 0.24, 0.5), kDarkChevron},
                    // Highlighted: the same blue in either appearance, at any opacity.
                    TabLook{"darkHighlighted", true, true, 0.5, QColor(0, 122, 255, 217),
                            QColor(0, 122, 255, 140), kDarkChevron},
                    TabLook{"lightHighlighted", false, true, 1, QColor(0, 122, 255, 217),
                            QColor(0, 122, 255, 140), kLightChevron}),
    [](const testing::TestParamInfo<TabLook>& info) { return std::string(info.param.name); });

TEST(TabView, FollowsAPaletteChangeAndGivesUpItsHighlight) {
  QWidget parent;
  parent.setPalette(appearance(false));
  auto* tab = new TabView(&parent);
  tab->setGlassOpacity(1);
  const QColor light = rendered(tab).pixelColor(17, 50);
  parent.setPalette(appearance(true));
  const QColor dark = rendered(tab).pixelColor(17, 50);
  EXPECT_LT(dark.lightness(), light.lightness() - 80);

  tab->setHighlighted(true);
  EXPECT_TRUE(near(rendered(tab).pixelColor(17, 50).toRgb(), QColor(0, 122, 255, 180), 30));
  tab->setHighlighted(false);
  EXPECT_EQ(rendered(tab).pixelColor(17, 50), dark);
}

TEST(TabView, PaintsWithItsFade) {
  TabView tab;
  tab.setGlassOpacity(1);
  tab.setAlpha(0.5);
  EXPECT_NEAR(rendered(&tab).pixelColor(17, 50).alpha(), 128, 3);
}

}  // namespace
}  // namespace tessel
