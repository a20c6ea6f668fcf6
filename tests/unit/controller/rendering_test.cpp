/*
 * Renders the shelf into its real view and checks the layout, the reuse of tiles and what a tile's
 * callbacks do to the controller. The tests load entries and render before they reach for a tile,
 * then call its preview, remove, dragChanged or makeExport directly instead of sending mouse
 * events. Slides run on a clock moved by hand, so toggle() is followed by settle() before the
 * resulting state is read.
 */
#include <QWidget>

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
  // Thirteen items in two columns fill six rows and start a seventh.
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
  // The open panel touches the right edge, 800 - 326 = 474, and is centred in height, (800 - 640)
  // / 2 = 80.
  EXPECT_EQ(frame(), QRect(474, 80, 326, 640));
}

TEST_F(Rendering, ConfiguresOnlyTheTilesItMakes) {
  startWith({"a", "b"});
  ShelfController& c = shelf();
  c.render();
  ASSERT_EQ(view().tiles().size(), 2u);
  // A copy, so that the pointers can be compared with the tiles present after the next render.
  const std::vector<EntryView*> first = view().tiles();
  for (EntryView* t : first) {
    EXPECT_TRUE(t->preview && t->remove && t->dragChanged && t->makeExport)
        << "every new tile is wired";
  }
  // Marks that a second configuring would overwrite.
  int marked = 0;
  for (EntryView* t : first) t->preview = [&marked] { ++marked; };

  c.render();
  EXPECT_EQ(view().tiles(), first);
  // These calls reach the markers and not the controller, which is why no preview window exists
  // afterwards.
  for (EntryView* t : first) t->preview();
  EXPECT_EQ(marked, 2) << "a tile shown again was configured again";
  EXPECT_EQ(c.previewWindow(), nullptr);

  // A drop adds one tile; only that one is wired, the others keep theirs.
  ASSERT_TRUE(c.accept({makeFile("c")}));
  runWorkerAndReports();
  ASSERT_EQ(view().tiles().size(), 3u);
  EXPECT_EQ(view().tiles()[0], first[0]);
  EXPECT_EQ(view().tiles()[1], first[1]);
  marked = 0;
  view().tiles()[0]->preview();
  view().tiles()[1]->preview();
  EXPECT_EQ(marked, 2);
  view().tiles()[2]->preview();
  ASSERT_NE(c.previewWindow(), nullptr);
  EXPECT_EQ(c.previewWindow()->windowTitle(), "c");
}

TEST_F(Rendering, ATilesPreviewAndRemoveActOnItsOwnEntry) {
  const auto entries = startWith({"first.txt", "second.txt"});
  ShelfController& c = shelf();
  c.render();

  tile(1).preview();
  ASSERT_NE(c.previewWindow(), nullptr);
  EXPECT_EQ(c.previewWindow()->windowTitle(), "second.txt");

  tile(0).remove();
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
  // Leaves a recorded press for the drag-out to clear.
  c.handleMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside}, kOutside);
  ASSERT_TRUE(c.outsidePress().has_value());

  tile(0).dragChanged(true);
  EXPECT_FALSE(c.outsidePress().has_value());
  EXPECT_TRUE(c.draggingOut());
  EXPECT_FALSE(registered(HotKeyCode::Escape));
  EXPECT_TRUE(registered(HotKeyCode::Q));
  EXPECT_TRUE(c.pinned()) << "a drag-out does not close the shelf";

  // The same press that was recorded above, now made while a tile is being dragged.
  c.handleMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside}, kOutside);
  EXPECT_FALSE(c.outsidePress().has_value()) << "no click is recorded during a drag-out";
  tile(0).dragChanged(false);
  EXPECT_FALSE(c.outsidePress().has_value());
  EXPECT_FALSE(c.draggingOut());
  EXPECT_TRUE(registered(HotKeyCode::Escape));
  EXPECT_TRUE(registered(HotKeyCode::Q));
  EXPECT_EQ(hotKeys_.badCalls, 0);
}

TEST_F(Rendering, ATileOffersNoExportWhileQuitting) {
  startWith({"a", "b"});
  ShelfController& c = shelf();
  c.render();
  // Shows that this tile does offer an export beforehand, so the null below comes from quitting.
  EXPECT_NE(tile(0).makeExport(), nullptr);

  tile(1).remove();  // work in flight, so quitting waits
  ASSERT_EQ(c.requestQuit(), ShelfController::QuitReply::quitLater);
  EXPECT_EQ(tile(0).makeExport(), nullptr);
}

}  // namespace
}  // namespace tessel::testing
