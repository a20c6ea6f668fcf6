/*
 * Checks that ShelfShortcuts holds the quit and Escape hot keys just while they are wanted, and
 * turns their release into a quit request, a collapse or a cancelled drag. The tests drive it
 * through update() and play the keyboard through a fake service, which logs each call as text and
 * counts the bad ones. The order matters: the handler is installed before the first key and
 * removed after the last. Quit requests go through a program-wide handler, which the fixture sets
 * and clears, while collapses and drag cancels arrive as signals.
 */
#include "shortcuts/shelf_shortcuts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/quit_request.h"
#include "tests/support/fake_hot_key_service.h"

namespace tessel {
namespace {

using testing::FakeHotKeyService;
using Calls = std::vector<std::string>;
using Flags = std::pair<bool, bool>;  // quit, escape

// Written as a number so that the tests don't lean on fourCharCode: 'T' is 0x54, 'e' 0x65 and 's'
// 0x73, with the first letter in the highest byte.
constexpr std::uint32_t kTess = 0x54657373;  // 'Tess'
// The fake's log lines are compared as exact text: the key, the signature in hex, then the id,
// which is 1 for quit and 2 for Escape.
const std::string kRegisterQuit = "register Q 0x54657373/1";
const std::string kRegisterEscape = "register Escape 0x54657373/2";
const std::string kUnregisterQuit = "unregister Q 0x54657373/1";
const std::string kUnregisterEscape = "unregister Escape 0x54657373/2";

// Counts quit requests for the life of the fixture.
class ShelfShortcutsTest : public ::testing::Test {
 protected:
  ShelfShortcutsTest() {
    setQuitHandler([this] { ++quitRequests; });
  }
  // The handler captures this fixture, so it must be gone before the fixture is; a later quit
  // request would otherwise count into a dead object.
  ~ShelfShortcutsTest() override { setQuitHandler(nullptr); }

  // One handler serves both keys, so there is one as soon as either key is on, and none when both
  // are off.
  void expectState(Flags flags) {
    EXPECT_EQ(service.registrationOf(HotKeyCode::Q).has_value(), flags.first);
    EXPECT_EQ(service.registrationOf(HotKeyCode::Escape).has_value(), flags.second);
    EXPECT_EQ(service.handlerCount(), (flags.first || flags.second) ? 1u : 0u);
    EXPECT_EQ(service.badCalls, 0);
  }

  FakeHotKeyService service;
  int quitRequests = 0;
};

TEST_F(ShelfShortcutsTest, SignatureIsTheFourCharacterCode) {
  EXPECT_EQ(ShelfShortcuts::kSignature, kTess);
}

TEST_F(ShelfShortcutsTest, MakingTheObjectRegistersNothing) {
  ShelfShortcuts shortcuts(service);
  EXPECT_TRUE(service.calls.empty());
}

struct UpdateCase {
  const char* name;
  std::vector<Flags> updates;
  Calls expected;
};

// Each case gives a run of updates and the full log they must leave, so a call too many fails just
// as a missing one does. Going from quit alone to Escape alone must not touch the handler, since
// one key goes and the other comes within the same update.
TEST_F(ShelfShortcutsTest, UpdatesMakeExactlyTheseCallsInThisOrder) {
  const std::vector<UpdateCase> cases = {
      {"off stays off", {{false, false}}, {}},
      {"both twice registers each once",
       {{true, true}, {true, true}},
       {"install released", kRegisterQuit, kRegisterEscape}},
      {"quit then escape keeps the handler",
       {{true, false}, {false, true}},
       {"install released", kRegisterQuit, kUnregisterQuit, kRegisterEscape}},
      {"both then off removes the handler last",
       {{true, true}, {false, false}},
       {"install released", kRegisterQuit, kRegisterEscape, kUnregisterQuit, kUnregisterEscape,
        "remove"}},
      {"off, on again installs a new handler",
       {{false, true}, {false, false}, {true, false}},
       {"install released", kRegisterEscape, kUnregisterEscape, "remove", "install released",
        kRegisterQuit}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fake for each case, so that the log starts empty and no key is left over from the case
    // before.
    FakeHotKeyService fresh;
    {
      ShelfShortcuts shortcuts(fresh);
      for (auto [q, e] : c.updates) shortcuts.update(q, e);
      EXPECT_EQ(fresh.calls, c.expected);
      fresh.calls.clear();
      shortcuts.update(false, false);  // leaves nothing behind for the destructor
    }
    EXPECT_EQ(fresh.badCalls, 0);
  }
}

// Every move between the four states ends in the target state with the
// fewest calls, and a handler that stays needed is never swapped.
TEST_F(ShelfShortcutsTest, EveryTransitionBetweenTheFourStates) {
  const std::vector<Flags> states = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (Flags from : states) {
    for (Flags to : states) {
      SCOPED_TRACE(::testing::Message()
                   << "from " << from.first << from.second << " to " << to.first << to.second);
      FakeHotKeyService fresh;
      ShelfShortcuts shortcuts(fresh);
      shortcuts.update(from.first, from.second);
      // Taken before the second update so that it can be compared afterwards: a handler removed
      // and installed again would leave the same count but not the same handler.
      const auto handlerBefore = fresh.onlyHandler();
      // Drops the calls that led to the starting state; what is counted below belongs to the move
      // alone.
      fresh.calls.clear();
      shortcuts.update(to.first, to.second);

      EXPECT_EQ(fresh.registrationOf(HotKeyCode::Q).has_value(), to.first);
      EXPECT_EQ(fresh.registrationOf(HotKeyCode::Escape).has_value(), to.second);
      const bool onBefore = from.first || from.second;
      const bool onAfter = to.first || to.second;
      EXPECT_EQ(fresh.handlerCount(), onAfter ? 1u : 0u);
      if (onBefore && onAfter) {
        EXPECT_EQ(fresh.onlyHandler(), handlerBefore);
      }
      // One call for each key that changes and one for the handler if it comes or goes. Off to
      // both is 1 + 1 + 1 = 3, quit alone to Escape alone is 1 + 1 + 0 = 2, and staying put is 0.
      const std::size_t changes =
          (from.first != to.first) + (from.second != to.second) + (onBefore != onAfter);
      EXPECT_EQ(fresh.calls.size(), changes);
      EXPECT_EQ(fresh.badCalls, 0);
    }
  }
}

TEST_F(ShelfShortcutsTest, KeysAndIdentities) {
  ShelfShortcuts shortcuts(service);
  shortcuts.update(true, true);
  const auto quit = service.registrationOf(HotKeyCode::Q);
  const auto escape = service.registrationOf(HotKeyCode::Escape);
  // Stops here if either is missing, as both are dereferenced below.
  ASSERT_TRUE(quit && escape);
  EXPECT_EQ(quit->modifiers, HotKeyModifiers(HotKeyModifier::Control));
  EXPECT_EQ(quit->id, (HotKeyId{kTess, 1}));
  EXPECT_TRUE(escape->modifiers.empty());
  EXPECT_EQ(escape->id, (HotKeyId{kTess, 2}));
}

struct EventCase {
  const char* name;
  HotKeyEventKind kind;
  // None stands for an event whose id couldn't be read.
  std::optional<HotKeyId> id;
  HotKeyStatus status;
  int collapses;
  int quitRequests;
};

// Only a release with the right signature and a known id may act; the rest must answer notHandled
// so that other handlers get their turn. The reversed signature would match if its bytes were ever
// read in the wrong order.
TEST_F(ShelfShortcutsTest, EventsAreDispatchedByKindSignatureAndId) {
  const std::vector<EventCase> cases = {
      {"escape released", HotKeyEventKind::released, HotKeyId{kTess, 2}, HotKeyStatus::handled, 1,
       0},
      {"quit released", HotKeyEventKind::released, HotKeyId{kTess, 1}, HotKeyStatus::handled, 0, 1},
      {"escape pressed", HotKeyEventKind::pressed, HotKeyId{kTess, 2}, HotKeyStatus::notHandled, 0,
       0},
      {"quit pressed", HotKeyEventKind::pressed, HotKeyId{kTess, 1}, HotKeyStatus::notHandled, 0,
       0},
      {"another id", HotKeyEventKind::released, HotKeyId{kTess, 3}, HotKeyStatus::notHandled, 0, 0},
      {"id zero", HotKeyEventKind::released, HotKeyId{kTess, 0}, HotKeyStatus::notHandled, 0, 0},
      {"another signature", HotKeyEventKind::released, HotKeyId{fourCharCode("Othr"), 2},
       HotKeyStatus::notHandled, 0, 0},
      {"signature bytes reversed", HotKeyEventKind::released, HotKeyId{fourCharCode("sseT"), 1},
       HotKeyStatus::notHandled, 0, 0},
      {"unreadable id", HotKeyEventKind::released, std::nullopt, HotKeyStatus::notHandled, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter belongs to the fixture and would carry over from the quit case to the next one.
    quitRequests = 0;
    int collapses = 0;
    // Made anew for each case on the shared service; its destructor gives back the keys and the
    // handler, which leaves the service free for the next round.
    ShelfShortcuts shortcuts(service);
    QObject::connect(&shortcuts, &ShelfShortcuts::collapseRequested, [&] { ++collapses; });
    shortcuts.update(true, true);
    EXPECT_EQ(service.deliver(c.kind, c.id), c.status);
    EXPECT_EQ(collapses, c.collapses);
    EXPECT_EQ(quitRequests, c.quitRequests);
  }
}

TEST_F(ShelfShortcutsTest, PressingEscapeDoesNothingUntilItIsReleased) {
  int collapses = 0;
  ShelfShortcuts shortcuts(service);
  QObject::connect(&shortcuts, &ShelfShortcuts::collapseRequested, [&] { ++collapses; });
  shortcuts.update(false, true);
  const HotKeyId escape{kTess, 2};
  for (int i = 0; i < 3; ++i) service.deliver(HotKeyEventKind::pressed, escape);  // held, repeating
  EXPECT_EQ(collapses, 0);
  service.deliver(HotKeyEventKind::released, escape);
  EXPECT_EQ(collapses, 1);
}

// A tile's drag hears no keys: Escape stays grabbed from the open shelf into
// the drag (never let go in between, so no other program gets it), and its
// release cancels the drag instead of closing the shelf, then closes it again
// once the drag is over.
TEST_F(ShelfShortcutsTest, EscapeDuringADragCancelsItAndClosesTheShelfOnlyAfter) {
  int collapses = 0;
  int cancels = 0;
  ShelfShortcuts shortcuts(service);
  QObject::connect(&shortcuts, &ShelfShortcuts::collapseRequested, [&] { ++collapses; });
  QObject::connect(&shortcuts, &ShelfShortcuts::dragCancelRequested, [&] { ++cancels; });
  shortcuts.update(true, true);
  shortcuts.update(true, false, true);  // a tile drag starts
  // The log is the same as after the first update: although the escape flag went to false, the
  // drag flag kept the key, with no unregister and register in between.
  EXPECT_EQ(service.calls, (Calls{"install released", kRegisterQuit, kRegisterEscape}));
  EXPECT_EQ(service.pressAndRelease(HotKeyCode::Escape), HotKeyStatus::handled);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(collapses, 0);

  shortcuts.update(true, true, false);  // the drag is over
  EXPECT_EQ(service.pressAndRelease(HotKeyCode::Escape), HotKeyStatus::handled);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(collapses, 1);

  // A drag from a shelf whose Escape was off (a preview open) holds it for
  // the drag alone.
  shortcuts.update(true, false, false);
  // Here the drag flag alone brings the key: escape is false both before and during the drag, so
  // the key has to go again when the drag ends.
  shortcuts.update(true, false, true);
  ASSERT_TRUE(service.registrationOf(HotKeyCode::Escape).has_value());
  service.pressAndRelease(HotKeyCode::Escape);
  EXPECT_EQ(cancels, 2);
  shortcuts.update(true, false, false);
  EXPECT_FALSE(service.registrationOf(HotKeyCode::Escape).has_value());
  EXPECT_EQ(collapses, 1);
  EXPECT_EQ(service.badCalls, 0);
}

// Nothing is connected to collapseRequested, yet the key is still ours, so the answer must not
// depend on whether anyone listens.
TEST_F(ShelfShortcutsTest, EscapeWithoutCallbackIsStillHandled) {
  ShelfShortcuts shortcuts(service);
  shortcuts.update(false, true);
  EXPECT_EQ(service.pressAndRelease(HotKeyCode::Escape), HotKeyStatus::handled);
}

TEST_F(ShelfShortcutsTest, KeysOfAnotherHandlerPassOnToIt) {
  // Another part of the program with its own hot key, installed first.
  int others = 0;
  auto other = service.installHandler(HotKeyEventKind::released, [&](const HotKeyEvent& e) {
    if (e.id && e.id->signature == fourCharCode("Othr")) {
      ++others;
      return HotKeyStatus::handled;
    }
    return HotKeyStatus::notHandled;
  });
  ASSERT_TRUE(other);
  ShelfShortcuts shortcuts(service);
  shortcuts.update(true, true);
  // The id is 1, the same number as our quit key, and only the signature tells them apart.
  // ShelfShortcuts must decline it, or the other handler would go without and a quit would be
  // requested.
  EXPECT_EQ(service.deliver(HotKeyEventKind::released, HotKeyId{fourCharCode("Othr"), 1}),
            HotKeyStatus::handled);
  EXPECT_EQ(others, 1);
  EXPECT_EQ(quitRequests, 0);
}

TEST_F(ShelfShortcutsTest, FailedRegistrationIsRetriedByTheNextUpdate) {
  ShelfShortcuts shortcuts(service);
  service.refusedKeys = {HotKeyCode::Escape};
  shortcuts.update(true, true);
  expectState({true, false});

  shortcuts.update(true, true);
  // The second update tries again just what failed: Escape has two attempts in the log, while
  // quit, which is already held, still has its one.
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), kRegisterEscape), 2);
  EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), kRegisterQuit), 1);

  service.refusedKeys.clear();
  shortcuts.update(true, true);
  expectState({true, true});
}

TEST_F(ShelfShortcutsTest, NoKeyWithoutHandlerAndTheNextUpdateTriesAgain) {
  ShelfShortcuts shortcuts(service);
  service.refuseHandlers = true;
  shortcuts.update(true, true);
  // With no handler a registered key would be taken from other programs and do nothing, so
  // update() stops before any register call.
  EXPECT_EQ(service.calls, Calls{"install released"});
  expectState({false, false});

  shortcuts.update(false, false);  // nothing to take back
  EXPECT_EQ(service.calls, Calls{"install released"});

  service.refuseHandlers = false;
  shortcuts.update(true, true);
  expectState({true, true});
}

TEST_F(ShelfShortcutsTest, DestructionTurnsEverythingOff) {
  int collapses = 0;
  {
    ShelfShortcuts shortcuts(service);
    QObject::connect(&shortcuts, &ShelfShortcuts::collapseRequested, [&] { ++collapses; });
    shortcuts.update(true, true);
    service.calls.clear();
  }
  // Keys go first and the handler last, so no key is ever held without a handler to answer it.
  EXPECT_EQ(service.calls, (Calls{kUnregisterQuit, kUnregisterEscape, "remove"}));
  expectState({false, false});
  // None, unlike notHandled, means that there was no handler left to ask.
  EXPECT_EQ(service.deliver(HotKeyEventKind::released, HotKeyId{kTess, 2}), std::nullopt);
  EXPECT_EQ(collapses, 0);
}

TEST_F(ShelfShortcutsTest, DestructionWhenOffCallsNothing) {
  { ShelfShortcuts shortcuts(service); }
  EXPECT_TRUE(service.calls.empty());
}

// Closing the shelf in answer to Escape, or quitting in answer to Ctrl+Q,
// turns the keys off from inside the handler.
TEST_F(ShelfShortcutsTest, CallbacksMayTurnTheKeysOffWhileTheHandlerRuns) {
  ShelfShortcuts shortcuts(service);
  // The slot runs inside deliver, so update() unregisters the key and removes the handler that is
  // being run. The event must still come back as handled.
  QObject::connect(&shortcuts, &ShelfShortcuts::collapseRequested,
                   [&] { shortcuts.update(false, false); });
  // Takes the place of the fixture's handler, so it has to count the request itself.
  setQuitHandler([&] {
    ++quitRequests;
    shortcuts.update(false, false);
  });

  shortcuts.update(true, true);
  EXPECT_EQ(service.pressAndRelease(HotKeyCode::Escape), HotKeyStatus::handled);
  expectState({false, false});

  shortcuts.update(true, false);
  EXPECT_EQ(service.pressAndRelease(HotKeyCode::Q), HotKeyStatus::handled);
  EXPECT_EQ(quitRequests, 1);
  expectState({false, false});
}

}  // namespace
}  // namespace tessel
