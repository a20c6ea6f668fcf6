/*
 * Drives a shelf through its open and closed states by toggles, drags, drops, keys and quit
 * requests, and checks what each leaves behind. A test brings a freshly launched shelf into a
 * State, applies one event or guard, then compares what can be observed: the Seen value, the
 * recorded placements, the running slide, the resting frame and the registered keys. The tables
 * share the event lambdas, and the fixture's placement record is emptied before the event under
 * test so that earlier moves do not count. The delayed-close tests wait in real time, since the
 * delay itself is what they measure.
 */
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/quit_request.h"
#include "shortcuts/shelf_shortcuts.h"
#include "tests/unit/controller/shelf_fixture.h"
#include "tiles/entry_view.h"

namespace tessel::testing {
namespace {

// Two independent facts make the four states: whether the user toggled the shelf open, and whether
// files are over it. closed has neither, heldOpen the first, dragOpen the second and
// heldDuringDrag both.
enum class State { closed, heldOpen, dragOpen, heldDuringDrag };

const char* nameOf(State s) {
  switch (s) {
    case State::closed:
      return "closed";
    case State::heldOpen:
      return "held open";
    case State::dragOpen:
      return "drag-open";
    case State::heldDuringDrag:
      return "held open during a drag";
  }
  // Reached only by a value that is none of the enumerators. With no default label, a compiler
  // that warns about switches can point out a State added later.
  return "?";
}

// What the user can tell of the state at once: a shelf open while files are
// over it is held open or not, which shows only when they leave (below).
enum class Seen { closed, heldOpen, openForDrag };

// Folds both drag states into one value, so a test that expects dragOpen would also accept
// heldDuringDrag here. DelayedClose separates them by letting the files leave and waiting.
Seen seen(State s) {
  switch (s) {
    case State::closed:
      return Seen::closed;
    case State::heldOpen:
      return Seen::heldOpen;
    case State::dragOpen:
    case State::heldDuringDrag:
      return Seen::openForDrag;
  }
  return Seen::closed;
}

// GoogleTest finds this by argument lookup and prints the words in a failed comparison, so it has
// to stay in the namespace of Seen.
std::ostream& operator<<(std::ostream& out, Seen s) {
  return out << (s == Seen::closed     ? "closed"
                 : s == Seen::heldOpen ? "held open"
                                       : "open for a drag");
}

// The helpers are public because the events in the tables are lambdas outside the class that reach
// them through an OpenClose reference.
class OpenClose : public ShelfTest {
 public:
  // The launched shelf, brought to `state` the way the user gets there.
  ShelfController& launchedIn(State state) {
    ShelfController& s = launch();
    // The toggle has to come before the drag. For heldDuringDrag the other order would open the
    // shelf for the files and then close it, as the DragOpenToggle case shows.
    if (state == State::heldOpen || state == State::heldDuringDrag) s.toggle();
    settle();
    if (state == State::dragOpen || state == State::heldDuringDrag) dragFilesOver();
    settle();
    // Drops the placements made on the way here, so that a test counts only what its own event
    // causes.
    placements_.clear();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A test therefore goes on even if the starting state is wrong.
    EXPECT_EQ(seenState(), seen(state)) << nameOf(state);
    return s;
  }
  // Open and Escape closes it: held open; open without Escape: open for
  // the files over it.
  Seen seenState() {
    if (!isOpen()) return Seen::closed;
    // Reads the state from the key registration, so it holds only while nothing else takes Escape
    // away. With a preview open a held-open shelf has no Escape either and would be reported as
    // openForDrag.
    return registered(HotKeyCode::Escape) ? Seen::heldOpen : Seen::openForDrag;
  }
  // The drop target as the panel drives it: files over it, gone, dropped.
  void dragFilesOver() { shelfView().updateFileDrag(FileDrag{{"/tmp/over.txt"}}); }
  void dragLeaves() { shelfView().endFileDrag(); }
  // A failed assertion leaves only this helper; the test that called it carries on.
  void drop() { ASSERT_TRUE(shelfView().dropFiles(FileDrag{{makeFile("dropped.txt")}})); }
  // Escape's release as a key event already under way delivers it after
  // the key was given up.
  void escapeUnderWay() {
    hotKeys_.deliver(HotKeyEventKind::released,
                     HotKeyId{ShelfShortcuts::kSignature, ShelfShortcuts::kEscapeId});
  }
};

// The slide expected right after the event: none, a 0.38 opening, a 0.24 opening under files, or a
// 0.38 closing.
enum class Moves { none, opensSlowly, opensForDrop, closes };

// Placements and moves are separate expectations, because a placement need not move anything. A
// drop on a drag-open shelf records kSlide, yet the panel already stands at its open frame, so
// moves is none.
struct TransitionCase {
  const char* name;
  State from;
  std::function<void(OpenClose&)> event;
  State to;
  std::vector<Placement> placements;
  Moves moves;
  bool pressKept = false;  // a press recorded before the event is still there
};

class Transition : public OpenClose, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(Transition, LeadsToItsStateAndPlacement) {
  const TransitionCase& c = GetParam();
  launchedIn(c.from);
  // Leaves an outside press pending where the starting state records one, so the end of the test
  // can tell whether the event discarded it.
  pressOutside(kOutside);
  c.event(*this);
  EXPECT_EQ(seenState(), seen(c.to)) << nameOf(c.to);
  EXPECT_EQ(placements_, c.placements);

  // Has to be checked before settle(), which lets the slide finish.
  EXPECT_EQ(isSliding(), c.moves != Moves::none);
  // The expectation above does not stop the test on failure, so this guard keeps the slide from
  // being read when there is none.
  if (isSliding()) {
    const Slide& slide = *motion().slide();
    EXPECT_EQ(slide.forDrop, c.moves == Moves::opensForDrop);
    // Closing takes as long as a slow opening, so only the target checked next tells the two
    // apart.
    EXPECT_EQ(slide.duration, c.moves == Moves::opensForDrop ? 0.24 : 0.38);
    EXPECT_EQ(slide.target, QRectF(c.moves == Moves::closes ? kClosedFrame : kOpenFrame));
  }
  settle();
  EXPECT_EQ(frame(), isOpen() ? kOpenFrame : kClosedFrame);
  // Last, as it may close the shelf: whether the press made before the
  // event still counts.
  EXPECT_EQ(releaseOutsideCloses(kOutside), c.pressKept);
}

// The events shared by the tables below. The toggle, the tab and the menu item are three ways to
// the same result, and their rows expect identical outcomes from closed and from held open.
const auto toggle = [](OpenClose& t) { t.shelf().toggle(); };
const auto tab = [](OpenClose& t) { t.view().tab()->click(); };
const auto menu = [](OpenClose& t) { t.menuItem("Toggle Shelf")->trigger(); };
const auto dragOver = [](OpenClose& t) { t.dragFilesOver(); };
const auto drop = [](OpenClose& t) { t.drop(); };
const auto escape = [](OpenClose& t) { t.hotKeys_.pressAndRelease(HotKeyCode::Escape); };
const auto dragLeaves = [](OpenClose& t) { t.dragLeaves(); };

// The two placements differ in the second flag, which is expected only when files open a closed
// shelf. A drag over a shelf that is already held open expects the plain one.
constexpr Placement kSlide{true, false};
constexpr Placement kSlideForDrop{true, true};

// The empty first argument leaves the instantiation without a prefix, and the last one names each
// test after its row, so row names must be unique and valid in a test name. For ClosedToggle, the
// toggle must record one {true, false} placement and start a 0.38 slide to kOpenFrame, where the
// shelf then rests.
INSTANTIATE_TEST_SUITE_P(
    , Transition,
    ::testing::Values(
        TransitionCase{
            "ClosedToggle", State::closed, toggle, State::heldOpen, {kSlide}, Moves::opensSlowly},
        TransitionCase{
            "ClosedTab", State::closed, tab, State::heldOpen, {kSlide}, Moves::opensSlowly},
        TransitionCase{
            "ClosedMenu", State::closed, menu, State::heldOpen, {kSlide}, Moves::opensSlowly},
        TransitionCase{
            "HeldOpenToggle", State::heldOpen, toggle, State::closed, {kSlide}, Moves::closes},
        TransitionCase{"HeldOpenTab", State::heldOpen, tab, State::closed, {kSlide}, Moves::closes},
        TransitionCase{
            "HeldOpenMenu", State::heldOpen, menu, State::closed, {kSlide}, Moves::closes},
        TransitionCase{
            "DragOpenToggle", State::dragOpen, toggle, State::closed, {kSlide}, Moves::closes},
        TransitionCase{"HeldDuringDragToggle",
                       State::heldDuringDrag,
                       toggle,
                       State::closed,
                       {kSlide},
                       Moves::closes},
        TransitionCase{"ClosedDragOver",
                       State::closed,
                       dragOver,
                       State::dragOpen,
                       {kSlideForDrop},
                       Moves::opensForDrop},
        TransitionCase{"HeldOpenDragOver",
                       State::heldOpen,
                       dragOver,
                       State::heldDuringDrag,
                       {kSlide},
                       Moves::none},
        // The hover repeats the call on every movement; only the first moves.
        TransitionCase{
            "DragOpenDragOverAgain", State::dragOpen, dragOver, State::dragOpen, {}, Moves::none},
        TransitionCase{
            "DragOpenDrop", State::dragOpen, drop, State::heldOpen, {kSlide}, Moves::none},
        TransitionCase{"HeldDuringDragDrop",
                       State::heldDuringDrag,
                       drop,
                       State::heldOpen,
                       {kSlide},
                       Moves::none},
        TransitionCase{
            "HeldOpenEscape", State::heldOpen, escape, State::closed, {kSlide}, Moves::closes},
        TransitionCase{"ClosedEscape", State::closed, escape, State::closed, {}, Moves::none},
        TransitionCase{"HeldOpenDragLeavesUnseen",
                       State::heldOpen,
                       dragLeaves,
                       State::heldOpen,
                       {},
                       Moves::none,
                       true},
        // The leaving drag closes nothing at once; the delayed close is below.
        TransitionCase{
            "DragOpenDragLeaves", State::dragOpen, dragLeaves, State::dragOpen, {}, Moves::none}),
    [](const auto& info) { return std::string(info.param.name); });

struct DelayedCloseCase {
  const char* name;
  State from;
  State to;
  Moves moves;
};

class DelayedClose : public OpenClose, public ::testing::WithParamInterface<DelayedCloseCase> {};

// Where the held-open shelf and the one opened for the drag part: the
// delayed close closes only the latter.
TEST_P(DelayedClose, ComesSevenTenthsOfASecondAfterTheDragLeft) {
  const DelayedCloseCase& c = GetParam();
  launchedIn(c.from);
  QElapsedTimer clock;
  // Started before the files leave, so the time measured cannot come out shorter than the delay.
  clock.start();
  dragLeaves();
  EXPECT_TRUE(closeScheduled());
  ASSERT_TRUE(spinUntil([&] { return !placements_.empty(); }));
  // Ten milliseconds under the nominal 700 are tolerated for a timer that fires early. There is no
  // upper bound here, so a slow machine does not fail this check.
  EXPECT_GE(clock.elapsed(), 690);
  EXPECT_EQ(seenState(), seen(c.to));
  // One placement is expected in both cases, even where the shelf stays open and nothing slides.
  EXPECT_EQ(placements_, (std::vector<Placement>{kSlide}));
  EXPECT_EQ(isSliding(), c.moves != Moves::none);
  settle();
  EXPECT_EQ(frame(), c.to == State::closed ? kClosedFrame : kOpenFrame);
  EXPECT_FALSE(closeScheduled());
}

INSTANTIATE_TEST_SUITE_P(, DelayedClose,
                         ::testing::Values(DelayedCloseCase{"DragOpen", State::dragOpen,
                                                            State::closed, Moves::closes},
                                           DelayedCloseCase{"HeldDuringDrag", State::heldDuringDrag,
                                                            State::heldOpen, Moves::none}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenClose, AButtonHeldOverThePanelPostponesTheCloseInStepsOfSevenTenths) {
  launchedIn(State::dragOpen);
  // Both parts matter: the pointer is over the panel and a button is down. The next test keeps the
  // button but moves the pointer away, and the close is not postponed.
  windowSystem_.pointerState = {QPointF(kInsideBoth), true};
  QElapsedTimer clock;
  clock.start();
  dragLeaves();
  // Each expiry of the delay asks for the pointer once, so the second query means two full steps
  // have passed, at least 2 * 690 = 1380 ms.
  ASSERT_TRUE(spinUntil([&] { return windowSystem_.pointerQueries == 2; }));
  EXPECT_GE(clock.elapsed(), 2 * 690);
  EXPECT_TRUE(isOpen());
  // A postponed close schedules the next check without placing the panel again.
  EXPECT_TRUE(placements_.empty());
  EXPECT_TRUE(closeScheduled());

  windowSystem_.pointerState.anyButtonDown = false;
  ASSERT_TRUE(spinUntil([&] { return !isOpen(); }));
  // The clock still runs from the moment the files left, so the third check comes no earlier than
  // 3 * 690 = 2070 ms.
  EXPECT_GE(clock.elapsed(), 3 * 690);
  EXPECT_EQ(windowSystem_.pointerQueries, 3);
  EXPECT_EQ(seenState(), Seen::closed);
}

TEST_F(OpenClose, AButtonHeldAwayFromThePanelDoesNotPostponeTheClose) {
  launchedIn(State::dragOpen);
  windowSystem_.pointerState = {kOutside, true};
  dragLeaves();
  ASSERT_TRUE(spinUntil([&] { return !isOpen(); }));
  // The first check already closes the shelf; a second query would mean it had been postponed.
  EXPECT_EQ(windowSystem_.pointerQueries, 1);
}

TEST_F(OpenClose, ADelayedCloseThatOutlivesTheControllerDoesNothing) {
  launchedIn(State::dragOpen);
  dragLeaves();
  // The controller goes while its close is still pending. From here on the test touches only the
  // fixture's window system.
  dropController();
  bool past = false;
  // 800 ms lies beyond the 700 ms delay, so the close would have come due by then. A pointer query
  // would show that its check had run.
  QTimer::singleShot(std::chrono::milliseconds(800), [&past] { past = true; });
  ASSERT_TRUE(spinUntil([&] { return past; }));
  EXPECT_EQ(windowSystem_.pointerQueries, 0);
}

struct CancelCase {
  const char* name;
  std::function<void(OpenClose&)> afterLeaving;
  State to;
};

class CloseCancelled : public OpenClose, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CloseCancelled, ByWhatComesBeforeIt) {
  const CancelCase& c = GetParam();
  launchedIn(State::dragOpen);
  dragLeaves();
  // Without a pending close, finding none after the event would prove nothing.
  ASSERT_TRUE(closeScheduled());
  c.afterLeaving(*this);
  EXPECT_FALSE(closeScheduled());
  EXPECT_EQ(seenState(), seen(c.to));
}

// The drop row hands its file straight to the controller, since the drag has already left the
// view.
INSTANTIATE_TEST_SUITE_P(
    , CloseCancelled,
    ::testing::Values(
        CancelCase{"TheDragComingBack", dragOver, State::dragOpen},
        CancelCase{"AToggle", toggle, State::closed},
        CancelCase{"ADrop", [](OpenClose& t) { ASSERT_TRUE(t.shelf().accept({t.makeFile("x")})); },
                   State::heldOpen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenClose, ADropOnADragOpenShelfLeavesItHeldOpenAfterTheCopies) {
  launchedIn(State::dragOpen);
  drop();
  EXPECT_EQ(seenState(), Seen::heldOpen);
  EXPECT_FALSE(closeScheduled());
  runWorkerAndReports();
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"dropped.txt"}));
  EXPECT_EQ(seenState(), Seen::heldOpen);
  // The first placement comes with the drop itself, the second once the worker has run and
  // reported.
  EXPECT_EQ(placements_, (std::vector<Placement>{kSlide, kSlide}));
  settle();
  EXPECT_EQ(frame(), kOpenFrame);
}

// Work in flight, then a quit request, which has to wait for it.
void quitWhileBusy(OpenClose& t) {
  // Callers must have started with exactly one entry, as both users do with "a". A failed
  // assertion returns only from this function, not from the calling test.
  ASSERT_EQ(t.view().tiles().size(), 1u);
  t.view().tiles()[0]->removeEntry();
  postQuitRequest();
  ASSERT_EQ(t.ended_, 0);
  ASSERT_TRUE(t.quitting());
}

// The guard is applied to a shelf that is already held open. Registration and closing are separate
// expectations, because Escape can be registered and still not close the shelf.
struct EscapeCase {
  const char* name;
  std::function<void(OpenClose&)> guard;
  bool escapeRegistered;  // right after the guard came in
  bool closes;
};

class Escape : public OpenClose, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(Escape, ClosesAHeldOpenShelfOnlyWhenNothingHoldsItOpen) {
  const EscapeCase& c = GetParam();
  // Provides the one tile that the guards reach as tiles()[0].
  startWith({"a"});
  launchedIn(State::heldOpen);
  c.guard(*this);
  // A guard may place the panel itself, as files dragged over it do, and only the placement made
  // by Escape is to be counted.
  placements_.clear();
  EXPECT_EQ(registered(HotKeyCode::Escape), c.escapeRegistered);
  // A release is delivered either way: with its press while the key is registered, otherwise as a
  // late one that must not close the shelf.
  if (registered(HotKeyCode::Escape)) {
    hotKeys_.pressAndRelease(HotKeyCode::Escape);
  } else {
    escapeUnderWay();
  }
  EXPECT_EQ(isOpen(), !c.closes);
  EXPECT_EQ(placements_.size(), c.closes ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , Escape,
    ::testing::Values(EscapeCase{"NothingInTheWay", [](OpenClose&) {}, true, true},
                      EscapeCase{"APreviewOpen",
                                 [](OpenClose& t) { t.view().tiles()[0]->openPreview(); }, false,
                                 false},
                      // Held, but for the drag: it cancels that and nothing else.
                      EscapeCase{"ATileDraggedOut",
                                 [](OpenClose& t) { emit t.view().tiles()[0]->dragChanged(true); },
                                 true, false},
                      EscapeCase{"AFileDragOver", dragOver, false, false},
                      // Quitting switches no key off by itself, but Escape does nothing.
                      EscapeCase{"Quitting", quitWhileBusy, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The flags are the expected registrations of Q and Escape once extra has run in the given state.
struct KeysCase {
  const char* name;
  State state;
  std::function<void(OpenClose&)> extra;
  bool quit;
  bool escape;
};

class HotKeys : public OpenClose, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(HotKeys, AreRegisteredExactlyWhileAllowed) {
  const KeysCase& c = GetParam();
  startWith({"a"});
  launchedIn(c.state);
  c.extra(*this);
  EXPECT_EQ(registered(HotKeyCode::Q), c.quit);
  EXPECT_EQ(registered(HotKeyCode::Escape), c.escape);
  EXPECT_EQ(hotKeys_.badCalls, 0);
}

// For rows where the state alone decides the keys.
const auto nothing = [](OpenClose&) {};

// Q goes with any open shelf until a placement made while quitting. Escape is narrower and also
// needs the shelf held open with no preview and no files over it, so no row expects Escape without
// Q.
INSTANTIATE_TEST_SUITE_P(
    , HotKeys,
    ::testing::Values(
        KeysCase{"Closed", State::closed, nothing, false, false},
        KeysCase{"HeldOpen", State::heldOpen, nothing, true, true},
        KeysCase{"DragOpen", State::dragOpen, nothing, true, false},
        KeysCase{"HeldDuringDrag", State::heldDuringDrag, nothing, true, false},
        KeysCase{"HeldOpenWithPreview", State::heldOpen,
                 [](OpenClose& t) { t.view().tiles()[0]->openPreview(); }, true, false},
        // Escape stays held through a tile's drag, which it cancels.
        KeysCase{"HeldOpenDraggingOut", State::heldOpen,
                 [](OpenClose& t) { emit t.view().tiles()[0]->dragChanged(true); }, true, true},
        KeysCase{"HeldOpenDragOutEnded", State::heldOpen,
                 [](OpenClose& t) {
                   // Starts and ends a drag of the tile, to show that Escape is still registered
                   // afterwards.
                   emit t.view().tiles()[0]->dragChanged(true);
                   emit t.view().tiles()[0]->dragChanged(false);
                 },
                 true, true},
        KeysCase{"ClosedAgain", State::heldOpen, toggle, false, false},
        KeysCase{"QuittingAfterThePlacement", State::heldOpen,
                 [](OpenClose& t) {
                   // The request has to come before the placement. By itself it leaves Escape
                   // registered, as the Quitting row of the Escape tests expects, and the next
                   // placement is what gives the keys up.
                   quitWhileBusy(t);
                   t.screensChanged();  // a placement that changes nothing but the keys
                 },
                 false, false},
        KeysCase{"DragOpenWhileQuitting", State::dragOpen,
                 [](OpenClose& t) {
                   // A drag-open shelf holds only Q to begin with, so in this row Q is the key
                   // that the placement takes away.
                   quitWhileBusy(t);
                   t.screensChanged();  // a placement that changes nothing but the keys
                 },
                 false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::testing
