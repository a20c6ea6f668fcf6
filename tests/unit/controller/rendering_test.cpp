#include <QWidget>

#include "tests/unit/controller/shelf_fixture.h"
#include "tiles/entry_view.h"
#include "transfer/shelf_export.h"

namespace tessel::testing {
namespace {

class Rendering : public ShelfTest {
 public:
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
  ShelfController& c = shelf();
  c.render();
  // 800 wide allows two columns; seven rows would want 834, more than
  // 0.8 × 800 = 640, so the view stops at 640 and scrolls.
  EXPECT_EQ(c.shelf().idealWidth(), 326);
  EXPECT_EQ(c.shelf().idealHeight(), 640);
  EXPECT_TRUE(view().needsVerticalScroll());
  // Rendering leaves the panel where it is.
  const QRect before = frame();
  c.render();
  EXPECT_EQ(frame(), before);

  c.toggle();
  settle();
  EXPECT_EQ(frame(), QRect(474, 80, 326, 640));
}

// Tiles made for entries a drop adds report like the others, and the old
// tiles stay.
TEST_F(Rendering, TilesOfADropReportToTheControllerToo) {
  startWith({"a", "b"});
  ShelfController& c = shelf();
  c.render();
  ASSERT_EQ(view().tiles().size(), 2u);
  const std::vector<EntryView*> first = view().tiles();

  ASSERT_TRUE(c.accept({makeFile("c")}));
  runWorkerAndReports();
  ASSERT_EQ(view().tiles().size(), 3u);
  EXPECT_EQ(view().tiles()[0], first[0]);
  EXPECT_EQ(view().tiles()[1], first[1]);
  EXPECT_EQ(c.previewWindow(), nullptr);
  view().tiles()[2]->openPreview();
  ASSERT_NE(c.previewWindow(), nullptr);
  EXPECT_EQ(c.previewWindow()->windowTitle(), "c");
  view().tiles()[0]->openPreview();
  EXPECT_EQ(c.previewWindow()->windowTitle(), "a");
}

TEST_F(Rendering, ATilesPreviewAndRemoveActOnItsOwnEntry) {
  const auto entries = startWith({"first.txt", "second.txt"});
  ShelfController& c = shelf();
  c.render();

  tile(1).openPreview();
  ASSERT_NE(c.previewWindow(), nullptr);
  EXPECT_EQ(c.previewWindow()->windowTitle(), "second.txt");

  tile(0).removeEntry();
  EXPECT_EQ(queue_.size(), 1u);
  EXPECT_EQ(c.removing(), (std::set<fs::path>{entries[0].container()}));
  runWorkerAndReports();
  EXPECT_EQ(namesOf(c.entries()), (std::vector<std::string>{"second.txt"}));
  ASSERT_EQ(view().tiles().size(), 1u);
  EXPECT_EQ(view().tiles()[0]->entry().container(), entries[1].container());
}

TEST_F(Rendering, ATileDragOutClearsTheOutsidePressAndHoldsEscapeOff) {
  startWith({"a"});
  ShelfController& c = shelf();
  c.render();
  c.toggle();
  settle();
  ASSERT_TRUE(registered(HotKeyCode::Escape));
  c.handleMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside}, kOutside);
  ASSERT_TRUE(c.outsidePress().has_value());

  emit tile(0).dragChanged(true);
  EXPECT_FALSE(c.outsidePress().has_value());
  EXPECT_TRUE(c.draggingOut());
  EXPECT_FALSE(registered(HotKeyCode::Escape));
  EXPECT_TRUE(registered(HotKeyCode::Q));
  EXPECT_TRUE(c.pinned()) << "a drag-out does not close the shelf";

  c.handleMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside}, kOutside);
  EXPECT_FALSE(c.outsidePress().has_value()) << "no click is recorded during a drag-out";
  emit tile(0).dragChanged(false);
  EXPECT_FALSE(c.outsidePress().has_value());
  EXPECT_FALSE(c.draggingOut());
  EXPECT_TRUE(registered(HotKeyCode::Escape));
  EXPECT_TRUE(registered(HotKeyCode::Q));
  EXPECT_EQ(hotKeys_.badCalls, 0);
}

// On this platform a drag ends at once; it shows as the two reports.
TEST_F(Rendering, ATileStartsNoDragOutWhileQuitting) {
  startWith({"a", "b"});
  ShelfController& c = shelf();
  c.render();
  std::vector<bool> dragOut;
  QObject::connect(&c.shelf(), &ShelfView::dragOutChanged,
                   [&](bool dragging) { dragOut.push_back(dragging); });
  dragTile(tile(0));
  EXPECT_EQ(dragOut, (std::vector<bool>{true, false}));

  tile(1).removeEntry();  // work in flight, so quitting waits
  ASSERT_EQ(c.requestQuit(), ShelfController::QuitReply::quitLater);
  dragOut.clear();
  dragTile(tile(0));
  EXPECT_TRUE(dragOut.empty());
}

}  // namespace
}  // namespace tessel::testing
