// The open/close state machine on its own: which states let Escape, the
// closing preview and outside clicks close the shelf, what each event asks
// of the controller, and which press and release pairs are a click.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/open_close_state.h"
#include "controller/transfers.h"

namespace tessel {
namespace {

// A state reached by the events a user can cause, from a fresh start.
struct Start {
  bool pinned = false;
  // May hold together with `pinned`: a file drag over a shelf already held open sets both.
  bool dragOpen = false;
  bool draggingOut = false;
  bool previewOpen = false;
  bool quitting = false;
};

// The order matters. `toggle()` closes a shelf that is open in either way, so for {true, true} it
// must run before `fileDrag(true)`: the toggle pins the closed shelf, then the drag adds
// `dragOpen`. The other way round the toggle would close what the drag had opened, and the start
// would end up closed.
OpenCloseState reach(const Start& start) {
  OpenCloseState state;
  if (start.pinned) state.toggle();
  if (start.dragOpen) state.fileDrag(true);
  if (start.draggingOut) state.setDraggingOut(true);
  if (start.previewOpen) state.setPreviewOpen(true);
  if (start.quitting) state.beginQuitting();
  return state;
}

struct GuardCase {
  std::string name;
  Start start;
  // Expected `keys().quit`; in the table it holds while the shelf is open and not quitting.
  bool quitKey;
  bool escapeKey;  // also: Escape and the closing preview close the shelf
  // Expected `watchesClicks()`. It is apart from `escapeKey` because the two differ: with a
  // preview open, or while quitting, a held shelf still watches clicks but leaves Escape alone.
  bool clicksClose;
};

class Guards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(Guards, KeysAndClosingFollowTheState) {
  const GuardCase& c = GetParam();
  const OpenCloseState state = reach(c.start);
  // These two stop the case at once if the events did not lead to the state the row names; the
  // expectations below would then describe some other state.
  ASSERT_EQ(state.pinned(), c.start.pinned);
  ASSERT_EQ(state.dragOpen(), c.start.dragOpen);
  EXPECT_EQ(state.keys().quit, c.quitKey);
  EXPECT_EQ(state.keys().escape, c.escapeKey);
  EXPECT_EQ(state.heldOpenAndIdle(), c.escapeKey);
  EXPECT_EQ(state.watchesClicks(), c.clicksClose);
}

// Escape cancels a tile's drag for as long as it runs, whatever else holds.
TEST(OpenCloseStateKeys, EscapeCancelsATileDragWhileItRuns) {
  OpenCloseState state;
  state.toggle();
  EXPECT_FALSE(state.keys().cancelDrag);
  // The running drag takes Escape over: `cancelDrag` comes on and `escape` goes off, so one press
  // never means both.
  state.setDraggingOut(true);
  EXPECT_TRUE(state.keys().cancelDrag);
  EXPECT_FALSE(state.keys().escape);
  state.setPreviewOpen(true);
  EXPECT_TRUE(state.keys().cancelDrag);
  // Preview and drag must both end before Escape closes the shelf again, since either of them
  // alone turns `escape` off.
  state.setPreviewOpen(false);
  state.setDraggingOut(false);
  EXPECT_FALSE(state.keys().cancelDrag);
  EXPECT_TRUE(state.keys().escape);
}

// Fields left out of a start are false, so {true, false, true} is a pinned shelf with a tile going
// out and neither preview nor quitting.
INSTANTIATE_TEST_SUITE_P(
    OpenCloseState, Guards,
    ::testing::Values(
        // start: {pinned, dragOpen, draggingOut, previewOpen, quitting}; then the quit key,
        // Escape, and whether outside clicks close
        GuardCase{"Closed", {}, false, false, false},
        GuardCase{"HeldOpen", {true}, true, true, true},
        GuardCase{"DragOpen", {false, true}, true, false, false},
        GuardCase{"HeldOpenDuringADrag", {true, true}, true, false, false},
        GuardCase{"HeldOpenTileGoingOut", {true, false, true}, true, false, false},
        GuardCase{"HeldOpenWithPreview", {true, false, false, true}, true, false, true},
        GuardCase{"HeldOpenQuitting", {true, false, false, false, true}, false, false, true},
        GuardCase{"ClosedQuitting", {false, false, false, false, true}, false, false, false},
        GuardCase{"ClosedWithPreview", {false, false, false, true}, false, false, false}),
    [](const auto& info) { return info.param.name; });

TEST(OpenCloseStateTransitions, ToggleOpensAClosedShelfAndClosesAnyOpenOne) {
  // The four combinations of `pinned` and `dragOpen`. From {true, true} a single toggle must clear
  // both; from closed it sets `pinned` alone.
  for (const Start start : {Start{}, Start{true}, Start{false, true}, Start{true, true}}) {
    OpenCloseState state = reach(start);
    const bool wasOpen = state.isOpen();
    state.toggle();
    EXPECT_EQ(state.isOpen(), !wasOpen);
    EXPECT_EQ(state.pinned(), !wasOpen);
    EXPECT_FALSE(state.dragOpen());
  }
}

TEST(OpenCloseStateTransitions, AFileDragOpensForADropOnlyWhenClosed) {
  OpenCloseState closed;
  EXPECT_EQ(closed.fileDrag(true), OpenCloseState::DragStep::slideOpenForDrop);
  EXPECT_EQ(closed.fileDrag(true), OpenCloseState::DragStep::nothing);  // hovering on
  EXPECT_EQ(closed.fileDrag(false), OpenCloseState::DragStep::scheduleClose);

  // A held shelf is already open for its own sake, so the drag gets the plain `slideOpen` step,
  // and `dragOpen` is added beside `pinned`.
  OpenCloseState held = reach({true});
  EXPECT_EQ(held.fileDrag(true), OpenCloseState::DragStep::slideOpen);
  EXPECT_TRUE(held.dragOpen());

  // The end of a drag that was dropped and taken schedules nothing.
  OpenCloseState dropped = reach({false, true});
  // Taking the drop turns the drag's opening into a held one, which is why the drag's end below
  // finds nothing to close.
  dropped.dropAccepted();
  EXPECT_EQ(dropped.fileDrag(false), OpenCloseState::DragStep::nothing);
  EXPECT_TRUE(dropped.pinned());
}

TEST(OpenCloseStateTransitions, TheDelayedCloseWaitsForAHeldButtonAndLeavesAHeldShelfOpen) {
  OpenCloseState dragOpen = reach({false, true});
  // True means the mouse button is still down. The answer `again` leaves the state untouched, so
  // the same question can be put later; the first call with false closes, and one more finds the
  // shelf closed and does nothing.
  EXPECT_EQ(dragOpen.dragCloseDue(true), OpenCloseState::DelayedClose::again);
  EXPECT_TRUE(dragOpen.dragOpen());
  EXPECT_EQ(dragOpen.dragCloseDue(false), OpenCloseState::DelayedClose::close);
  EXPECT_FALSE(dragOpen.isOpen());
  EXPECT_EQ(dragOpen.dragCloseDue(false), OpenCloseState::DelayedClose::nothing);

  OpenCloseState held = reach({true, true});
  // The answer is `close` here too, but only the drag's hold ends: `pinned` keeps the shelf open.
  // A caller must look at `isOpen()` to learn where the shelf ends up.
  EXPECT_EQ(held.dragCloseDue(false), OpenCloseState::DelayedClose::close);
  EXPECT_TRUE(held.isOpen());
}

// The last two fields stay empty because the tests hand the position, and whether it is outside,
// to `mouseClosesShelf()` as separate arguments.
MouseEvent event(MouseEventType type, int button = 0) {
  return MouseEvent{type, button, {}, nullptr};
}

struct ClickStep {
  MouseEventType type;
  int button;
  QPointF point;
  bool outside;
};

struct ClickCase {
  std::string name;
  std::vector<ClickStep> steps;
  bool closes;  // on the last step
};

class OutsideClicks : public ::testing::TestWithParam<ClickCase> {};

// One state lives through all the steps, so a press can be paired with a later release. `closes`
// is overwritten each time and ends as the last step's answer.
TEST_P(OutsideClicks, OnlyAStillPressAndReleaseOfOneButtonOutsideCloses) {
  OpenCloseState state = reach({true});
  bool closes = false;
  for (const ClickStep& step : GetParam().steps) {
    closes = state.mouseClosesShelf(event(step.type, step.button), step.point, step.outside);
  }
  EXPECT_EQ(closes, GetParam().closes);
}

using T = MouseEventType;
// The allowed movement is a distance, not a limit per axis: (10,10) to (14,10) is 4 and closes,
// while (10,10) to (13,14) is 5 and does not, though neither axis moved more than 4. A drag in
// between spoils the click even when the release is back at the press point, but the release of
// another button leaves the press waiting for its own.
INSTANTIATE_TEST_SUITE_P(
    OpenCloseState, OutsideClicks,
    ::testing::Values(
        ClickCase{
            "LeftClick", {{T::leftDown, 0, {10, 10}, true}, {T::leftUp, 0, {10, 10}, true}}, true},
        ClickCase{"RightClick",
                  {{T::rightDown, 1, {10, 10}, true}, {T::rightUp, 1, {10, 10}, true}},
                  true},
        ClickCase{"FourPointsAway",
                  {{T::leftDown, 0, {10, 10}, true}, {T::leftUp, 0, {14, 10}, true}},
                  true},
        ClickCase{"FivePointsAway",
                  {{T::leftDown, 0, {10, 10}, true}, {T::leftUp, 0, {13, 14}, true}},
                  false},
        ClickCase{"ReleasedInside",
                  {{T::leftDown, 0, {10, 10}, true}, {T::leftUp, 0, {10, 10}, false}},
                  false},
        ClickCase{"PressedInside",
                  {{T::leftDown, 0, {10, 10}, false}, {T::leftUp, 0, {10, 10}, true}},
                  false},
        ClickCase{"DraggedBetween",
                  {{T::leftDown, 0, {10, 10}, true},
                   {T::leftDragged, 0, {11, 10}, true},
                   {T::leftUp, 0, {10, 10}, true}},
                  false},
        ClickCase{"OtherButtonReleasedFirst",
                  {{T::leftDown, 0, {10, 10}, true},
                   {T::rightUp, 1, {10, 10}, true},
                   {T::leftUp, 0, {10, 10}, true}},
                  true},
        ClickCase{"ReleaseWithoutPress", {{T::leftUp, 0, {10, 10}, true}}, false}),
    [](const auto& info) { return info.param.name; });

TEST(OpenCloseStateClicks, NoClickClosesUnlessTheShelfIsSimplyHeldOpen) {
  const std::vector<ClickStep> click{{T::leftDown, 0, {10, 10}, true},
                                     {T::leftUp, 0, {10, 10}, true}};
  // Closed, open for a drag only, held during a file drag, and held with a tile going out.
  for (const Start start :
       {Start{}, Start{false, true}, Start{true, true}, Start{true, false, true}}) {
    OpenCloseState state = reach(start);
    bool closes = false;
    for (const ClickStep& step : click) {
      closes = state.mouseClosesShelf(event(step.type, step.button), step.point, step.outside);
    }
    EXPECT_FALSE(closes);
    // The press is not even remembered, so no later release can be paired with it.
    EXPECT_FALSE(state.outsidePress().has_value());
  }
}

TEST(OpenCloseStateClicks, APressIsForgottenByToggleDragsAndThePreviewClosing) {
  // Makes a new held shelf with a press waiting for each event below, so that what one event
  // forgets cannot hide what another keeps.
  const auto pressed = [] {
    OpenCloseState state = reach({true});
    state.mouseClosesShelf(event(T::leftDown), {10, 10}, true);
    EXPECT_TRUE(state.outsidePress().has_value());
    return state;
  };
  OpenCloseState toggled = pressed();
  toggled.toggle();
  EXPECT_FALSE(toggled.outsidePress());
  OpenCloseState fileDrag = pressed();
  fileDrag.fileDrag(true);
  EXPECT_FALSE(fileDrag.outsidePress());
  OpenCloseState tileDrag = pressed();
  tileDrag.setDraggingOut(true);
  EXPECT_FALSE(tileDrag.outsidePress());
  OpenCloseState preview = pressed();
  preview.setPreviewOpen(true);
  EXPECT_TRUE(preview.outsidePress());  // opening a preview is not a click
  // It is the closing that drops the press, so a release that comes after the preview has gone
  // does not close the shelf as well.
  preview.setPreviewOpen(false);
  EXPECT_FALSE(preview.outsidePress());
}

// An item is claimed by its path for one kind of work at a time: while `a` is exported, a second
// export and a removal are both refused, and `b` the other way round. The claims are separate, so
// `a` and `b` run side by side.
TEST(TransfersTest, RemovalAndExportOfOneItemNeverOverlapNorRunTwice) {
  Transfers transfers;
  const std::filesystem::path a = "/store/a", b = "/store/b";
  EXPECT_TRUE(transfers.beginExport(a));
  EXPECT_FALSE(transfers.beginExport(a));
  EXPECT_FALSE(transfers.beginRemoval(a));
  EXPECT_TRUE(transfers.beginRemoval(b));
  EXPECT_FALSE(transfers.beginRemoval(b));
  EXPECT_FALSE(transfers.beginExport(b));
  EXPECT_TRUE(transfers.inFlight());
  transfers.finishExport(a);
  // Finishing the export frees the path, so the removal refused above is now accepted.
  EXPECT_TRUE(transfers.beginRemoval(a));
  transfers.finishRemoval(a);
  transfers.finishRemoval(b);
  EXPECT_FALSE(transfers.inFlight());
  // Pending items are counted, not named; they keep `inFlight()` true without any path claimed,
  // until as many are finished as were added.
  transfers.addPending(3);
  EXPECT_TRUE(transfers.inFlight());
  transfers.finishPending(3);
  EXPECT_FALSE(transfers.inFlight());
}

}  // namespace
}  // namespace tessel
