#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "tests/unit/controller/shelf_fixture.h"
#include "tiles/entry_view.h"

namespace tessel::testing {
namespace {

class PreviewClose : public ShelfTest {
 public:
  ShelfController& launchedHeldOpen(const std::vector<std::string>& names) {
    entries_ = startWith(names);
    ShelfController& s = launch();
    s.toggle();
    settle();
    placements_.clear();
    return s;
  }
  std::vector<ShelfEntry> entries_;
};

TEST_F(PreviewClose, ClosesAHeldOpenShelfOnceTheEventLoopTurns) {
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showPreview(entries_[0]);
  QPointer<QWidget> preview = s.previewWindow();
  ASSERT_TRUE(preview);
  ASSERT_FALSE(registered(HotKeyCode::Escape));
  s.handleMouse(MouseEvent{MouseEventType::leftDown, 0, kOutside}, kOutside);
  ASSERT_TRUE(s.outsidePress().has_value());

  preview->close();
  EXPECT_EQ(s.previewWindow(), nullptr);
  EXPECT_TRUE(registered(HotKeyCode::Escape)) << "the keys follow at once";
  EXPECT_FALSE(s.outsidePress().has_value());
  EXPECT_TRUE(s.pinned()) << "the close waits for the event loop";

  ASSERT_TRUE(spinUntil([&] { return !s.pinned(); }));
  EXPECT_EQ(placements_, (std::vector<Placement>{{true, false}}));
  ASSERT_TRUE(spinUntil([&] { return preview.isNull(); })) << "the closed preview is deleted";
}

struct KeptCase {
  const char* name;
  std::function<void(PreviewClose&, QWidget& preview)> close;
};

class PreviewCloseKeepsTheShelf : public PreviewClose,
                                  public ::testing::WithParamInterface<KeptCase> {};

TEST_P(PreviewCloseKeepsTheShelf, Open) {
  ShelfController& s = launchedHeldOpen({"a.txt", "b.txt"});
  s.showPreview(entries_[0]);
  QPointer<QWidget> first = s.previewWindow();
  ASSERT_TRUE(first);
  GetParam().close(*this, *first);
  drainMainQueue();
  ASSERT_TRUE(spinUntil([&] { return first.isNull(); }));
  drainMainQueue();
  EXPECT_TRUE(s.pinned());
  EXPECT_TRUE(placements_.empty());
  ASSERT_NE(s.previewWindow(), nullptr);
  EXPECT_EQ(s.previewWindow()->windowTitle(), "b.txt");
  EXPECT_FALSE(registered(HotKeyCode::Escape));
}

INSTANTIATE_TEST_SUITE_P(
    , PreviewCloseKeepsTheShelf,
    ::testing::Values(
        // The user closes the preview, and a new one opens before the check runs.
        KeptCase{"NewPreviewInBetween",
                 [](PreviewClose& t, QWidget& preview) {
                   preview.close();
                   t.shelf().showPreview(t.entries_[1]);
                 }},
        // Opening another preview closes the old one; that is not the user
        // closing the preview. (Called from the event loop, as a tile's click
        // is, so that the old window's deferred deletion can happen.)
        KeptCase{"ReplacedByShowPreview",
                 [](PreviewClose& t, QWidget&) {
                   QTimer::singleShot(0, &t.shelf(),
                                      [&t] { t.shelf().showPreview(t.entries_[1]); });
                   ASSERT_TRUE(spinUntil([&t] {
                     return t.shelf().previewWindow() != nullptr &&
                            t.shelf().previewWindow()->windowTitle() == "b.txt";
                   }));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

struct GuardCase {
  const char* name;
  std::function<void(PreviewClose&)> before;  // with the preview open
  bool pinnedAfter;
};

class PreviewCloseGuard : public PreviewClose, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(PreviewCloseGuard, ClosesOnlyAShelfThatIsSimplyHeldOpen) {
  const GuardCase& c = GetParam();
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showPreview(entries_[0]);
  QPointer<QWidget> preview = s.previewWindow();
  c.before(*this);
  const bool dragOpenBefore = s.dragOpen();
  preview->close();
  ASSERT_TRUE(spinUntil([&] { return preview.isNull(); }));
  drainMainQueue();
  EXPECT_EQ(s.pinned(), c.pinnedAfter);
  EXPECT_EQ(s.dragOpen(), dragOpenBefore);
}

INSTANTIATE_TEST_SUITE_P(
    , PreviewCloseGuard,
    ::testing::Values(
        GuardCase{"ClosedShelfStaysClosed", [](PreviewClose& t) { t.shelf().toggle(); }, false},
        GuardCase{"DuringAFileDrag",
                  [](PreviewClose& t) { emit t.shelf().shelf().fileDragChanged(true); }, true},
        GuardCase{"DuringADragOut",
                  [](PreviewClose& t) { emit t.view().tiles()[0]->dragChanged(true); }, true},
        GuardCase{"WhileQuitting",
                  [](PreviewClose& t) {
                    t.view().tiles()[0]->removeEntry();
                    ASSERT_EQ(t.shelf().requestQuit(), ShelfController::QuitReply::quitLater);
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewClose, OtherWindowsClosingChangeNothing) {
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showPreview(entries_[0]);
  s.showAbout();
  ASSERT_NE(s.aboutWindow(), nullptr);
  s.aboutWindow()->close();
  s.windowWillClose(&s.panel());
  drainMainQueue();
  EXPECT_TRUE(s.pinned());
  EXPECT_NE(s.previewWindow(), nullptr);
  EXPECT_FALSE(registered(HotKeyCode::Escape));
}

TEST_F(PreviewClose, AboutIsMadeOnceAndShownAgainWhereTheUserLeftIt) {
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showAbout();
  QPointer<QWidget> about = s.aboutWindow();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->isVisible());
  about->move(about->pos() + QPoint(37, 23));
  const QPoint moved = about->pos();
  about->close();
  drainMainQueue();
  ASSERT_FALSE(about.isNull()) << "closing keeps the window for the next time";
  s.showAbout();
  EXPECT_EQ(s.aboutWindow(), about.data());
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->pos(), moved);
  // Not the preview: the hot keys and the shelf do not react to it.
  EXPECT_TRUE(s.pinned());
  EXPECT_TRUE(registered(HotKeyCode::Escape));
}

TEST_F(PreviewClose, TheControllersWindowsGoWithIt) {
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showPreview(entries_[0]);
  s.showAbout();
  QPointer<QWidget> preview = s.previewWindow();
  QPointer<QWidget> about = s.aboutWindow();
  ASSERT_TRUE(preview && about);
  dropController();
  EXPECT_TRUE(preview.isNull());
  EXPECT_TRUE(about.isNull());
}

}  // namespace
}  // namespace tessel::testing
