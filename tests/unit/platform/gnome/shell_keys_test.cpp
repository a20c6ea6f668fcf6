#include "platform/gnome/shell_keys.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tessel::gnome {
namespace {

constexpr HotKeyId kEscape{fourCharCode("Tssl"), 1};
constexpr HotKeyId kQuit{fourCharCode("Tssl"), 2};

struct Recorder {
  std::vector<bool> grabs;  // each request to the Shell, in order
  std::vector<std::string> events;
  ShellKeys keys{[this](bool grabbed) { grabs.push_back(grabbed); }};

  Recorder() {
    for (auto kind : {HotKeyEventKind::pressed, HotKeyEventKind::released}) {
      EXPECT_TRUE(keys.installHandler(kind,
                                      [this, kind](const HotKeyEvent& event) {
                                        events.push_back(
                                            std::string(kind == HotKeyEventKind::pressed
                                                            ? "press "
                                                            : "release ") +
                                            std::to_string(event.id ? event.id->id : 0));
                                        return HotKeyStatus::handled;
                                      })
                      .ok());
    }
  }
};

// The Shell grabs the keys while the first is registered and lets them go
// with the last: Escape must not be taken from other programs longer.
TEST(ShellKeys, TheGrabLastsFromTheFirstKeyToTheLast) {
  Recorder r;
  auto escape = r.keys.registerHotKey(HotKeyCode::Escape, {}, kEscape);
  auto quit = r.keys.registerHotKey(HotKeyCode::Q, HotKeyModifier::Control, kQuit);
  ASSERT_TRUE(escape.ok());
  ASSERT_TRUE(quit.ok());
  EXPECT_EQ(r.grabs, std::vector<bool>{true});
  r.keys.unregisterHotKey(escape.value());
  EXPECT_EQ(r.grabs, std::vector<bool>{true});
  r.keys.unregisterHotKey(quit.value());
  EXPECT_EQ(r.grabs, (std::vector<bool>{true, false}));
}

// A press the Shell reports is a press and a release of the key with its
// id; a key no longer registered (the grab ends one round trip later) and
// names the Shell does not send reach no handler.
TEST(ShellKeys, PressesReachTheHandlersOnlyForRegisteredKeys) {
  Recorder r;
  auto escape = r.keys.registerHotKey(HotKeyCode::Escape, {}, kEscape);
  ASSERT_TRUE(escape.ok());
  r.keys.keyPressed("Escape");
  r.keys.keyPressed("Control+Q");  // not registered
  r.keys.keyPressed("q");
  EXPECT_EQ(r.events, (std::vector<std::string>{"press 1", "release 1"}));
  ASSERT_TRUE(r.keys.registerHotKey(HotKeyCode::Q, HotKeyModifier::Control, kQuit).ok());
  r.keys.keyPressed("Control+Q");
  r.keys.unregisterHotKey(escape.value());
  r.keys.keyPressed("Escape");
  EXPECT_EQ(r.events, (std::vector<std::string>{"press 1", "release 1", "press 2", "release 2"}));
}

TEST(ShellKeys, OnlyTheKeysTheShellGrabsAndEachOnce) {
  Recorder r;
  auto shifted = r.keys.registerHotKey(HotKeyCode::Q, HotKeyModifier::Shift, kQuit);
  ASSERT_FALSE(shifted.ok());
  EXPECT_EQ(shifted.error().code, std::error_code(ENOTSUP, std::generic_category()));
  ASSERT_TRUE(r.keys.registerHotKey(HotKeyCode::Escape, {}, kEscape).ok());
  auto again = r.keys.registerHotKey(HotKeyCode::Escape, {}, kEscape);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, std::error_code(EEXIST, std::generic_category()));
  EXPECT_EQ(r.grabs, std::vector<bool>{true});
}

// Going away lets the keys go.
TEST(ShellKeys, DestroyedWhileHoldingKeysLetsThemGo) {
  std::vector<bool> grabs;
  {
    ShellKeys keys([&](bool grabbed) { grabs.push_back(grabbed); });
    ASSERT_TRUE(keys.registerHotKey(HotKeyCode::Escape, {}, kEscape).ok());
  }
  EXPECT_EQ(grabs, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tessel::gnome
