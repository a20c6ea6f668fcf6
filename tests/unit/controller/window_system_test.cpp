// What the controller asks of the window system, played by the fake: the
// panel's hints, the compositor that decides the glass, the clicks in
// other programs, and the transports its tiles drag out through.

#include "platform/quit_request.h"
#include "tests/support/recording_transport.h"
#include "tests/unit/controller/shelf_fixture.h"
#include "tiles/entry_view.h"

namespace tessel::testing {
namespace {

class WindowSystemUse : public ShelfTest {
 public:
  // The glass as the view shows it: the tab's opacity is 1 where it is opaque.
  qreal tabGlass() { return view().tab()->glassOpacity(); }
  QRegion blur() { return windowSystem_.blurOf(&panel()).value_or(QRegion(0, 0, 9, 9)); }
};

TEST_F(WindowSystemUse, ThePanelIsHintedOnceBeforeItFirstShows) {
  launch();
  ASSERT_EQ(windowSystem_.hinted.size(), 1u);
  EXPECT_EQ(windowSystem_.hinted[0].window, &panel());
  EXPECT_FALSE(windowSystem_.hinted[0].visible);
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(windowSystem_.shapeOf(&panel()), shelfView().shapeRegion());
}

TEST_F(WindowSystemUse, TheGlassIsTranslucentAndBlurredOnlyWhileACompositorRuns) {
  ShelfController& s = launch();
  EXPECT_EQ(tabGlass(), 1) << "no compositor at launch: opaque";
  s.toggle();
  settle();
  EXPECT_TRUE(blur().isEmpty());

  windowSystem_.setCompositorRunning(true);
  EXPECT_DOUBLE_EQ(tabGlass(), 0.75);
  EXPECT_FALSE(blur().isEmpty());
  EXPECT_EQ(blur(), shelfView().blurRegion());

  windowSystem_.setCompositorRunning(false);
  EXPECT_EQ(tabGlass(), 1);
  EXPECT_TRUE(blur().isEmpty());
}

TEST_F(WindowSystemUse, ACompositorRunningAtLaunchMakesTheGlassTranslucentAtOnce) {
  windowSystem_.setCompositorRunning(true);
  launch();
  EXPECT_DOUBLE_EQ(tabGlass(), 0.75);
}

TEST_F(WindowSystemUse, AClickInAnotherProgramClosesTheHeldOpenShelfUntilQuitting) {
  ShelfController& s = launch();
  EXPECT_EQ(windowSystem_.globalMonitorCount(), 1u);
  s.toggle();
  settle();
  ASSERT_TRUE(heldOpen());
  clickOutside();
  EXPECT_FALSE(isOpen());

  postQuitRequest();
  ASSERT_EQ(ended_, 1);
  EXPECT_EQ(windowSystem_.globalMonitorCount(), 0u);
}

TEST_F(WindowSystemUse, EveryTileDragsOutThroughTheTransportsInTheirOrderAndTheFileOffer) {
  RecordingTransport first("x-first"), second("x-second");
  dragTransports_ = {&first, &second};
  struct : FileDragOffer {
    void offer(QMimeData&, const std::string& file, std::vector<std::string> promises) override {
      offers.push_back(std::filesystem::path(file).filename().string() + " after " +
                       std::to_string(promises.size()) + " promises");
    }
    void addFileFormat(const std::string&, std::string) override {}
    void dragEnded(bool) override {}
    std::vector<std::string> offers;
  } fileOffer;
  // The window system's, so that each receiver is offered its own types.
  windowSystem_.fileOffer = &fileOffer;
  startWith({"a", "b"});
  launch();
  ASSERT_EQ(view().tiles().size(), 2u);
  for (EntryView* tile : view().tiles()) dragTile(*tile);
  EXPECT_EQ(first.calls, (std::vector<std::string>{"offer a []", "ended not dropped", "offer b []",
                                                   "ended not dropped"}));
  EXPECT_EQ(second.calls, (std::vector<std::string>{"offer a [x-first]", "ended not dropped",
                                                    "offer b [x-first]", "ended not dropped"}));
  EXPECT_EQ(fileOffer.offers,
            (std::vector<std::string>{"a after 2 promises", "b after 2 promises"}));
}

}  // namespace
}  // namespace tessel::testing
