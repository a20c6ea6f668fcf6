// The panel hands its shape and the glass's blur region to the window
// system whenever either changes.

#include <gtest/gtest.h>

#include <QApplication>

#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "tests/support/fake_window_system.h"
#include "tests/ui/panel_view/shelf_view_peer.h"

namespace tessel::testing {
namespace {

// Each test gets its own shown panel: an empty shelf, fully open, with glass at 0.75.
class PanelWindowSystemTest : public ::testing::Test {
 protected:
  PanelWindowSystemTest() {
    view().update({}, 0, {1440, 800});
    view().setTranslucent(true);
    view().setGlassOpacity(0.75);
    view().updateReveal(1);
    panel.resize(172, 210);
    panel.show();
    QApplication::processEvents();
  }

  ShelfView& view() { return panel.view(); }

  // Declared before the panel, which is constructed with it: members are destroyed in reverse, so
  // the window system outlives the panel.
  FakeWindowSystem windowSystem;
  ShelfPanel panel{windowSystem};
};

TEST_F(PanelWindowSystemTest, TheShapeFollowsTheView) {
  // Asserted, not expected, because the next line dereferences the result.
  ASSERT_TRUE(windowSystem.shapeOf(&panel));
  EXPECT_EQ(*windowSystem.shapeOf(&panel), view().shapeRegion());
  EXPECT_EQ(panel.mask(), view().shapeRegion());

  view().updateReveal(0);  // the tab alone, without a resize
  EXPECT_EQ(*windowSystem.shapeOf(&panel), view().shapeRegion());
  panel.resize(26, 124);
  EXPECT_EQ(*windowSystem.shapeOf(&panel), view().shapeRegion());
  EXPECT_EQ(panel.mask(), view().shapeRegion());
}

TEST_F(PanelWindowSystemTest, TheBlurIsTheCardWhileItsGlassShowsAndNothingOtherwise) {
  struct Case {
    const char* name;
    bool translucent;
    qreal opacity;
    qreal reveal;
    bool blurred;
  };
  // The rows run in order on one panel, and each one after the first flips the expected result.
  // The blur must therefore be withdrawn and handed over again as the state changes, not merely be
  // right once.
  for (const Case& c :
       {Case{"open glass", true, 0.75, 1, true}, Case{"no compositor", false, 0.75, 1, false},
        Case{"glass again", true, 0.5, 1, true}, Case{"full opacity: no glass", true, 1, 1, false},
        Case{"glass once more", true, 0.75, 1, true},
        Case{"closed: the tab alone", true, 0.75, 0, false}}) {
    SCOPED_TRACE(c.name);
    view().setTranslucent(c.translucent);
    view().setGlassOpacity(c.opacity);
    view().updateReveal(c.reveal);
    const auto blur = windowSystem.blurOf(&panel);
    // Closed or without glass, a blur region must still have been handed over, only an empty one.
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->isEmpty(), !c.blurred);
    EXPECT_EQ(*blur, view().blurRegion());
    if (c.blurred) {
      // This ties the region's extent to the card widget itself, independent of what the view
      // reports.
      EXPECT_EQ(blur->boundingRect(), ShelfViewTestPeer(view()).card()->geometry());
    }
  }
}

}  // namespace
}  // namespace tessel::testing
