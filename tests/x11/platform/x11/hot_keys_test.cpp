// The global keys on a real X server, pressed with xdotool (XTEST) while
// another program's window has the focus.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/quit_request.h"
#include "platform/x11/x11_hot_key_service.h"
#include "platform/x11/x11_window_system.h"
#include "shortcuts/shelf_shortcuts.h"
#include "tests/x11/support/private_display.h"
#include "tests/x11/support/x11_client.h"

namespace tessel {
namespace {

using testing::runProgram;
using testing::spinFor;
using testing::spinUntil;
using testing::X11Client;

// Long enough for a stray second event to have arrived.
constexpr int kSettleMs = 400;

void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  ASSERT_EQ(runProgram(args), 0);
}

class HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = x11::WindowSystem().makeHotKeyService();
    ASSERT_NE(dynamic_cast<x11::HotKeyService*>(service.get()), nullptr) << "not the X11 service";
    other.makeFocusedWindow(0, 0, 200, 200);
    shortcuts = std::make_unique<ShelfShortcuts>(*service);
    QObject::connect(shortcuts.get(), &ShelfShortcuts::collapseRequested, [this] { ++collapses; });
    setQuitHandler([this] { ++quitRequests; });
  }
  void TearDown() override {
    shortcuts.reset();
    setQuitHandler(nullptr);
  }

  // Spins until the counts reach the expected values, then a little more so
  // that a duplicate would show.
  void expectCounts(int wantCollapses, int wantQuitRequests) {
    spinUntil([&] { return collapses >= wantCollapses && quitRequests >= wantQuitRequests; });
    spinFor(kSettleMs);
    EXPECT_EQ(collapses, wantCollapses);
    EXPECT_EQ(quitRequests, wantQuitRequests);
  }

  X11Client other;
  std::unique_ptr<HotKeyService> service;
  std::unique_ptr<ShelfShortcuts> shortcuts;
  int collapses = 0;
  int quitRequests = 0;
};

TEST_F(HotKeysTest, EachKeyFiresOnceWithAndWithoutTheLockKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> lockKeys;  // toggled on before, off after
  };
  const std::vector<Case> cases = {{"no locks", {}},
                                   {"Num Lock", {"Num_Lock"}},
                                   {"Caps Lock", {"Caps_Lock"}},
                                   {"both", {"Num_Lock", "Caps_Lock"}}};
  shortcuts->update(true, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    collapses = quitRequests = 0;
    for (const auto& k : c.lockKeys) xdotool({"key", k});
    xdotool({"key", "Escape"});
    expectCounts(1, 0);
    xdotool({"key", "ctrl+q"});
    expectCounts(1, 1);
    for (const auto& k : c.lockKeys) xdotool({"key", k});
  }
  // The grabs took the keys: the focused window saw none of them.
  other.pump();
  EXPECT_EQ(other.pressesOf(other.keycodeOf("Escape")), 0);
  EXPECT_EQ(other.pressesOf(other.keycodeOf("q")), 0);
}

TEST_F(HotKeysTest, ReleaseCountsEvenWhenControlIsLetGoFirst) {
  shortcuts->update(true, false);
  xdotool({"keydown", "Control_L", "keydown", "q", "keyup", "Control_L", "keyup", "q"});
  expectCounts(0, 1);
}

TEST_F(HotKeysTest, QWithoutControlIsNotTheQuitKey) {
  shortcuts->update(true, false);
  xdotool({"key", "q"});
  expectCounts(0, 0);
  other.pump();
  EXPECT_EQ(other.pressesOf(other.keycodeOf("q")), 1);
}

TEST_F(HotKeysTest, NothingHappensUntilTheKeyIsReleased) {
  shortcuts->update(false, true);
  xdotool({"keydown", "Escape"});
  spinFor(kSettleMs);
  EXPECT_EQ(collapses, 0);
  xdotool({"keyup", "Escape"});
  expectCounts(1, 0);
}

// The server repeats a held key (shown on the focused window with an
// ungrabbed key); the hot key still fires once, on the real release, with
// the server filtering repetition and with the look-ahead doing it.
TEST_F(HotKeysTest, HoldingAKeyFiresOnceDespiteAutoRepeat) {
  xdotool({"keydown", "a", "sleep", "1.2", "keyup", "a"});
  other.pump();
  ASSERT_GT(other.pressesOf(other.keycodeOf("a")), 2)
      << "the server does not repeat held keys here";

  using Filter = x11::HotKeyService::RepeatFilter;
  for (Filter filter : {Filter::server, Filter::lookAhead}) {
    SCOPED_TRACE(filter == Filter::server ? "server" : "look-ahead");
    shortcuts.reset();
    service = x11::HotKeyService::open(filter);
    ASSERT_TRUE(service);
    EXPECT_EQ(static_cast<x11::HotKeyService*>(service.get())->detectableAutoRepeat(),
              filter == Filter::server);
    shortcuts = std::make_unique<ShelfShortcuts>(*service);
    collapses = 0;
    QObject::connect(shortcuts.get(), &ShelfShortcuts::collapseRequested, [this] { ++collapses; });
    int presses = 0;
    auto pressed = service->installHandler(HotKeyEventKind::pressed, [&](const HotKeyEvent&) {
      ++presses;
      return HotKeyStatus::notHandled;
    });
    ASSERT_TRUE(pressed);
    shortcuts->update(false, true);
    xdotool({"keydown", "Escape", "sleep", "1.2", "keyup", "Escape"});
    expectCounts(1, 0);
    EXPECT_EQ(presses, 1);
    service->removeHandler(pressed.value());
  }
}

TEST_F(HotKeysTest, AKeyAnotherProgramHoldsStaysOffUntilItIsFree) {
  X11Client holder;
  const xcb_keycode_t escape = holder.keycodeOf("Escape");
  xcb_grab_key(holder.connection(), 1, holder.root(), 0, escape, XCB_GRAB_MODE_ASYNC,
               XCB_GRAB_MODE_ASYNC);
  holder.pump();  // a round trip: the grab is in place

  auto taken = service->registerHotKey(HotKeyCode::Escape, {}, HotKeyId{1, 1});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code, x11::protocolError(XCB_ACCESS));

  shortcuts->update(true, true);
  xdotool({"key", "Escape"});
  expectCounts(0, 0);
  holder.pump();
  EXPECT_EQ(holder.pressesOf(escape), 1);
  // The quit key was not held by anyone and works.
  xdotool({"key", "ctrl+q"});
  expectCounts(0, 1);

  xcb_ungrab_key(holder.connection(), escape, holder.root(), 0);
  holder.pump();
  shortcuts->update(true, true);  // tries again
  xdotool({"key", "Escape"});
  expectCounts(1, 1);
}

// A failed registration must not leave the other lock variants grabbed.
TEST_F(HotKeysTest, AFailedRegistrationHoldsNothing) {
  X11Client holder;
  const xcb_keycode_t escape = holder.keycodeOf("Escape");
  xcb_grab_key(holder.connection(), 1, holder.root(), XCB_MOD_MASK_LOCK, escape,
               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  holder.pump();
  ASSERT_FALSE(service->registerHotKey(HotKeyCode::Escape, {}, HotKeyId{1, 1}));
  xdotool({"key", "Escape"});
  other.pump();
  EXPECT_EQ(other.pressesOf(escape), 1);
}

TEST_F(HotKeysTest, TurningAKeyOffGivesItBack) {
  shortcuts->update(true, true);
  shortcuts->update(true, false);
  xdotool({"key", "Escape"});
  expectCounts(0, 0);
  other.pump();
  EXPECT_EQ(other.pressesOf(other.keycodeOf("Escape")), 1);
}

TEST_F(HotKeysTest, TheSameKeyCannotBeRegisteredTwice) {
  auto first = service->registerHotKey(HotKeyCode::Escape, {}, HotKeyId{1, 1});
  ASSERT_TRUE(first);
  auto second = service->registerHotKey(HotKeyCode::Escape, {}, HotKeyId{1, 2});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, std::errc::file_exists);
  // Another modifier set is another key.
  auto shifted = service->registerHotKey(HotKeyCode::Escape, HotKeyModifier::Shift, HotKeyId{1, 3});
  EXPECT_TRUE(shifted);
  service->unregisterHotKey(first.value());
  if (shifted) service->unregisterHotKey(shifted.value());
}

// Escape closes the shelf, and closing turns Escape off from inside the
// handler; the next Escape belongs to the focused program again.
TEST_F(HotKeysTest, TheHandlerMayTurnTheKeysOff) {
  // Counted by the connection the fixture made first.
  QObject::connect(shortcuts.get(), &ShelfShortcuts::collapseRequested,
                   [this] { shortcuts->update(false, false); });
  shortcuts->update(true, true);
  xdotool({"key", "Escape"});
  expectCounts(1, 0);
  xdotool({"key", "Escape", "ctrl+q"});
  expectCounts(1, 0);
  other.pump();
  EXPECT_EQ(other.pressesOf(other.keycodeOf("Escape")), 1);
}

}  // namespace
}  // namespace tessel
