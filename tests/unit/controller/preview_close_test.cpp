/*
 * Opens a preview over a shelf held open by a toggle, closes it in different ways and checks
 * whether the shelf follows. Closing the preview gives Escape back at once but leaves the shelf's
 * own closing to a later turn of the event loop, where a new preview, a drag or a pending quit can
 * still prevent it. Tests that expect no closing therefore have to run the event loop before they
 * look. The About window goes through the same steps to show that it has no such effect.
 */
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/quit_request.h"
#include "tests/unit/controller/shelf_fixture.h"
#include "tiles/entry_view.h"

namespace tessel::testing {
namespace {

class PreviewClose : public ShelfTest {
 public:
  // The opening is settled and its placements are forgotten, so whatever placements_ holds later
  // was caused by the test's own steps. The entries are kept because showPreview() takes one of
  // them.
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
  QPointer<QWidget> preview = previewWindow();
  ASSERT_TRUE(preview);
  ASSERT_FALSE(registered(HotKeyCode::Escape));
  // The press is left without its release until after the close, so that one click straddles the
  // closing of the preview.
  pressOutside(kOutside);

  preview->close();
  // The controller lets go of the window at once, although the widget itself lives on until its
  // deferred deletion, which is awaited at the end.
  EXPECT_EQ(previewWindow(), nullptr);
  EXPECT_TRUE(registered(HotKeyCode::Escape)) << "the keys follow at once";
  releaseOutside(kOutside);
  EXPECT_TRUE(isOpen()) << "the press before the close no longer counts, and the close waits "
                           "for the event loop";
  EXPECT_TRUE(placements_.empty());

  ASSERT_TRUE(spinUntil([&] { return !isOpen(); }));
  // Exactly one placement: the shelf is closed once, not once by the click and again by the
  // preview.
  EXPECT_EQ(placements_, (std::vector<Placement>{{true, false}}));
  ASSERT_TRUE(spinUntil([&] { return preview.isNull(); })) << "the closed preview is deleted";
}

// The action gets the first preview, of a.txt, and must leave a preview of b.txt open, since the
// test checks the title afterwards.
struct KeptCase {
  const char* name;
  std::function<void(PreviewClose&, QWidget& preview)> close;
};

class PreviewCloseKeepsTheShelf : public PreviewClose,
                                  public ::testing::WithParamInterface<KeptCase> {};

TEST_P(PreviewCloseKeepsTheShelf, Open) {
  ShelfController& s = launchedHeldOpen({"a.txt", "b.txt"});
  s.showPreview(entries_[0]);
  QPointer<QWidget> first = previewWindow();
  ASSERT_TRUE(first);
  GetParam().close(*this, *first);
  drainMainQueue();
  ASSERT_TRUE(spinUntil([&] { return first.isNull(); }));
  // Drained again after the deletion, so that a late close of the shelf would have happened before
  // the checks below.
  drainMainQueue();
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(placements_.empty());
  ASSERT_NE(previewWindow(), nullptr);
  EXPECT_EQ(previewWindow()->windowTitle(), "b.txt");
  EXPECT_FALSE(registered(HotKeyCode::Escape));
}

INSTANTIATE_TEST_SUITE_P(
    , PreviewCloseKeepsTheShelf,
    ::testing::Values(
        // The user closes the preview, and a new one opens before the check runs.
        KeptCase{"NewPreviewInBetween",
                 [](PreviewClose& t, QWidget& preview) {
                   // Both calls run in one turn of the event loop, so the check that the close has
                   // put off finds the second preview open.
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
                   // The timer has not fired yet when this wait begins, so the title is what tells
                   // the new preview from the old.
                   ASSERT_TRUE(spinUntil([&t] {
                     return t.previewWindow() != nullptr &&
                            t.previewWindow()->windowTitle() == "b.txt";
                   }));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The step runs while the preview is open and puts the shelf in a state where the preview's
// closing must not touch it; openAfter is the state it has to stay in.
struct GuardCase {
  const char* name;
  std::function<void(PreviewClose&)> before;  // with the preview open
  bool openAfter;
};

class PreviewCloseGuard : public PreviewClose, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(PreviewCloseGuard, ClosesOnlyAShelfThatIsSimplyHeldOpen) {
  const GuardCase& c = GetParam();
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showPreview(entries_[0]);
  QPointer<QWidget> preview = previewWindow();
  c.before(*this);
  // Cleared after the step, because the step may place the panel itself, as the toggle does.
  placements_.clear();
  preview->close();
  ASSERT_TRUE(spinUntil([&] { return preview.isNull(); }));
  // The absence of a placement proves something only once the put-off check has had its turn.
  drainMainQueue();
  EXPECT_EQ(isOpen(), c.openAfter);
  EXPECT_TRUE(placements_.empty()) << "the preview's closing neither opened nor closed it";
}

// The first case would fail if the closing toggled the shelf instead of closing it, because that
// would open it again.
INSTANTIATE_TEST_SUITE_P(
    , PreviewCloseGuard,
    ::testing::Values(
        GuardCase{"ClosedShelfStaysClosed", [](PreviewClose& t) { t.shelf().toggle(); }, false},
        GuardCase{"DuringAFileDrag",
                  [](PreviewClose& t) { t.shelfView().updateFileDrag(FileDrag{{"/tmp/x"}}); },
                  true},
        GuardCase{"DuringADragOut",
                  [](PreviewClose& t) { emit t.view().tiles()[0]->dragChanged(true); }, true},
        GuardCase{"WhileQuitting",
                  [](PreviewClose& t) {
                    // The removal puts work in flight, so the quit request has to wait. With
                    // nothing in flight the program would end at once and there would be no
                    // quitting state to test.
                    t.view().tiles()[0]->removeEntry();
                    postQuitRequest();
                    ASSERT_TRUE(t.quitting());
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewClose, OtherWindowsClosingChangeNothing) {
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showPreview(entries_[0]);
  s.showAbout();
  ASSERT_NE(aboutWindow(), nullptr);
  aboutWindow()->close();
  drainMainQueue();
  EXPECT_TRUE(isOpen());
  EXPECT_NE(previewWindow(), nullptr);
  // The preview is still open, so Escape stays unregistered although a window has just closed.
  EXPECT_FALSE(registered(HotKeyCode::Escape));
}

TEST_F(PreviewClose, AboutIsMadeOnceAndShownAgainWhereTheUserLeftIt) {
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showAbout();
  QPointer<QWidget> about = aboutWindow();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->isVisible());
  // Moved off the place it was first shown at, so a window centred or created anew on the second
  // showing would be noticed.
  about->move(about->pos() + QPoint(37, 23));
  const QPoint moved = about->pos();
  about->close();
  drainMainQueue();
  ASSERT_FALSE(about.isNull()) << "closing keeps the window for the next time";
  s.showAbout();
  EXPECT_EQ(aboutWindow(), about.data());
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->pos(), moved);
  // Not the preview: the hot keys and the shelf do not react to it.
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(registered(HotKeyCode::Escape));
}

TEST_F(PreviewClose, TheControllersWindowsGoWithIt) {
  ShelfController& s = launchedHeldOpen({"a.txt"});
  s.showPreview(entries_[0]);
  s.showAbout();
  QPointer<QWidget> preview = previewWindow();
  QPointer<QWidget> about = aboutWindow();
  ASSERT_TRUE(preview && about);
  // Both windows are still open here, so their deletion cannot be owed to an earlier close.
  dropController();
  EXPECT_TRUE(preview.isNull());
  EXPECT_TRUE(about.isNull());
}

}  // namespace
}  // namespace tessel::testing
