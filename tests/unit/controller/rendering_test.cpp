#include <QWidget>

#include "platform/quit_request.h"
#include "tests/unit/controller/shelf_fixture.h"
#include "tiles/entry_view.h"
#include "transfer/shelf_export.h"

namespace tessel::testing {
namespace {

class Rendering : public ShelfTest {
 public:
  // A bad index is reported by the expectation, then at() throws instead of reading past the end.
  EntryView& tile(std::size_t index) {
    const auto& tiles = view().tiles();
    EXPECT_LT(index, tiles.size());
    return *tiles.at(index);
  }
};

TEST_F(Rendering, TheRoomIsTheWorkAreaWidthAndFourFifthsOfTheScreenHeight) {
  std::vector<std::string> names;
  for (int i = 0; i < 13; ++i) names.push_back("item " + std::to_string(i));
  startWith(names);
  ShelfController& c = launch();
  // 800 wide allows two columns; seven rows would want 834, more than
  // 0.8 × 800 = 640, so the view stops at 640 and scrolls.
  EXPECT_EQ(shelfView().idealWidth(), 326);
  EXPECT_EQ(shelfView().idealHeight(), 640);
  EXPECT_TRUE(view().needsVerticalScroll());
  EXPECT_EQ(frame(), kClosedFrame) << "the closed panel keeps its size";

  c.toggle();
  settle();
  EXPECT_EQ(frame(), QRect(474, 80, 326, 640));
}

// Tiles made for entries a drop adds report like the others, and the old
// tiles stay.
TEST_F(Rendering, TilesOfADropReportToTheControllerToo) {
  startWith({"a", "b"});
  ShelfController& c = launch();
  ASSERT_EQ(view().tiles().size(), 2u);
  const std::vector<EntryView*> first = view().tiles();

  ASSERT_TRUE(c.accept({makeFile("c")}));
  runWorkerAndReports();
  ASSERT_EQ(view().tiles().size(), 3u);
  EXPECT_EQ(view().tiles()[0], first[0]);
  EXPECT_EQ(view().tiles()[1], first[1]);
  EXPECT_EQ(previewWindow(), nullptr);
  view().tiles()[2]->openPreview();
  ASSERT_NE(previewWindow(), nullptr);
  EXPECT_EQ(previewWindow()->windowTitle(), "c");
  view().tiles()[0]->openPreview();
  EXPECT_EQ(previewWindow()->windowTitle(), "a");
}

TEST_F(Rendering, ATilesPreviewAndRemoveActOnItsOwnEntry) {
  const auto stored = startWith({"first.txt", "second.txt"});
  launch();

  tile(1).openPreview();
  ASSERT_NE(previewWindow(), nullptr);
  EXPECT_EQ(previewWindow()->windowTitle(), "second.txt");

  tile(0).removeEntry();
  EXPECT_EQ(queue_.size(), 1u);
  runWorkerAndReports();
  EXPECT_FALSE(fs::exists(stored[0].container()));
  EXPECT_TRUE(fs::exists(stored[1].container()));
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"second.txt"}));
  ASSERT_EQ(view().tiles().size(), 1u);
  EXPECT_EQ(view().tiles()[0]->entry().container(), stored[1].container());
}

// Escape stays held for the drag (to cancel it) but closes nothing.
TEST_F(Rendering, ATileDragOutClearsTheOutsidePressAndEscapeClosesNothing) {
  startWith({"a"});
  ShelfController& c = launch();
  c.toggle();
  settle();
  ASSERT_TRUE(registered(HotKeyCode::Escape));
  pressOutside(kOutside);

  emit tile(0).dragChanged(true);
  EXPECT_TRUE(registered(HotKeyCode::Escape));
  EXPECT_TRUE(registered(HotKeyCode::Q));
  EXPECT_TRUE(isOpen()) << "a drag-out does not close the shelf";
  hotKeys_.pressAndRelease(HotKeyCode::Escape);
  EXPECT_TRUE(isOpen()) << "Escape during a drag-out closed the shelf";

  pressOutside(kOutside);  // no click is recorded during a drag-out
  emit tile(0).dragChanged(false);
  EXPECT_TRUE(registered(HotKeyCode::Escape));
  EXPECT_TRUE(registered(HotKeyCode::Q));
  EXPECT_EQ(hotKeys_.badCalls, 0);
  EXPECT_FALSE(releaseOutsideCloses(kOutside)) << "neither press outside counts";
}

// On this platform a drag ends at once; it shows as the two reports.
TEST_F(Rendering, ATileStartsNoDragOutWhileQuitting) {
  startWith({"a", "b"});
  launch();
  std::vector<bool> dragOut;
  QObject::connect(&shelfView(), &ShelfView::dragOutChanged,
                   [&](bool dragging) { dragOut.push_back(dragging); });
  dragTile(tile(0));
  EXPECT_EQ(dragOut, (std::vector<bool>{true, false}));

  tile(1).removeEntry();  // work in flight, so quitting waits
  postQuitRequest();
  ASSERT_TRUE(quitting());
  dragOut.clear();
  dragTile(tile(0));
  EXPECT_TRUE(dragOut.empty());
}

}  // namespace
}  // namespace tessel::testing
