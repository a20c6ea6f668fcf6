#include "platform/wayland/panel_keys.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

namespace tessel::wayland {
namespace {

constexpr std::uint32_t kSig = fourCharCode("Test");

// A window that counts the key events that reach it past the service.
class KeyWindow : public QWindow {
 public:
  int seen = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++seen; }
  void keyReleaseEvent(QKeyEvent*) override { ++seen; }
};

class PanelKeysTest : public testing::Test {
 protected:
  PanelKeysTest() : keys([this](bool on) { keyboard.push_back(on); }) { keys.setWindow(&window); }

  // Sends a press and a release, as a keyboard would.
  void tap(QWindow& to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(&to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(&to, &release);
  }

  HotKeyRef add(HotKeyCode code, HotKeyModifiers modifiers, std::uint32_t id) {
    auto ref = keys.registerHotKey(code, modifiers, HotKeyId{kSig, id});
    EXPECT_TRUE(ref);
    return ref.value();
  }

  // Installs a handler that records "<name>:<kind>:<id>" and answers `status`.
  HotKeyHandlerRef record(const std::string& name, HotKeyEventKind kind,
                          HotKeyStatus status = HotKeyStatus::handled) {
    auto ref = keys.installHandler(kind, [this, name, status](const HotKeyEvent& e) {
      log.push_back(name + (e.kind == HotKeyEventKind::pressed ? ":pressed:" : ":released:") +
                    std::to_string(e.id ? e.id->id : 0));
      return status;
    });
    EXPECT_TRUE(ref);
    return ref.value();
  }

  std::vector<bool> keyboard;
  PanelKeys keys;
  KeyWindow window;
  std::vector<std::string> log;
};

TEST_F(PanelKeysTest, TheKeyboardIsWantedWhileAnyKeyIsRegistered) {
  const HotKeyRef escape = add(HotKeyCode::Escape, {}, 2);
  const HotKeyRef quit = add(HotKeyCode::Q, HotKeyModifier::Control, 1);
  EXPECT_TRUE(keys.wantsKeyboard());
  keys.unregisterHotKey(escape);
  EXPECT_TRUE(keys.wantsKeyboard());
  keys.unregisterHotKey(quit);
  EXPECT_FALSE(keys.wantsKeyboard());
  // Told once on the first key and once when the last goes.
  EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
  keys.unregisterHotKey(quit);  // twice: nothing more
  EXPECT_EQ(keyboard.size(), 2u);
}

TEST_F(PanelKeysTest, RegisteredKeysReachTheHandlersAndGoNoFurther) {
  add(HotKeyCode::Escape, {}, 2);
  add(HotKeyCode::Q, HotKeyModifier::Control, 1);
  record("up", HotKeyEventKind::released);
  record("down", HotKeyEventKind::pressed);
  tap(window, Qt::Key_Escape);
  tap(window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(log, (std::vector<std::string>{"down:pressed:2", "up:released:2", "down:pressed:1",
                                           "up:released:1"}));
  EXPECT_EQ(window.seen, 0);
}

TEST_F(PanelKeysTest, OtherKeysModifiersRepeatsAndWindowsAreLeftAlone) {
  add(HotKeyCode::Escape, {}, 2);
  add(HotKeyCode::Q, HotKeyModifier::Control, 1);
  record("up", HotKeyEventKind::released);
  tap(window, Qt::Key_Q);                                         // Q without Control
  tap(window, Qt::Key_Escape, Qt::ShiftModifier);                 // Shift+Escape
  tap(window, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);  // Ctrl+Alt+Q
  tap(window, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(window.seen, 8);  // all of them went on to the window

  KeyWindow other;
  tap(other, Qt::Key_Escape);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(other.seen, 2);

  // A held key repeats: swallowed, but not a second hot key.
  tap(window, Qt::Key_Escape, Qt::NoModifier, true);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(window.seen, 8);
}

// Qt's drag takes the Escape press that cancels it; KWin sends the release
// to the panel once the drag is over. Alone, it is no hot key, and no key
// of the window's either.
TEST_F(PanelKeysTest, AReleaseWhosePressWentElsewhereIsNoHotKey) {
  const HotKeyRef escape = add(HotKeyCode::Escape, {}, 2);
  record("up", HotKeyEventKind::released);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &release);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(window.seen, 0);
  tap(window, Qt::Key_Escape);  // the next Escape is one again
  EXPECT_EQ(log, (std::vector<std::string>{"up:released:2"}));

  // Nor does a press heard before the key was registered anew count.
  QCoreApplication::sendEvent(&window, &press);
  keys.unregisterHotKey(escape);
  add(HotKeyCode::Escape, {}, 2);
  QCoreApplication::sendEvent(&window, &release);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(PanelKeysTest, AKeyNoLongerRegisteredIsTheWindowsAgain) {
  const HotKeyRef escape = add(HotKeyCode::Escape, {}, 2);
  record("up", HotKeyEventKind::released);
  keys.unregisterHotKey(escape);
  tap(window, Qt::Key_Escape);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(window.seen, 2);
}

TEST_F(PanelKeysTest, NewestHandlerFirstUntilOneHandlesIt) {
  add(HotKeyCode::Escape, {}, 2);
  record("old", HotKeyEventKind::released);
  record("passes", HotKeyEventKind::released, HotKeyStatus::notHandled);
  record("takes", HotKeyEventKind::released);
  record("newest-passes", HotKeyEventKind::released, HotKeyStatus::notHandled);
  tap(window, Qt::Key_Escape);
  EXPECT_EQ(log, (std::vector<std::string>{"newest-passes:released:2", "takes:released:2"}));
}

TEST_F(PanelKeysTest, AHandlerMayRemoveItselfAndOthersWhileItRuns) {
  add(HotKeyCode::Escape, {}, 2);
  const HotKeyHandlerRef older = record("older", HotKeyEventKind::released);
  std::optional<HotKeyHandlerRef> self;
  self = keys.installHandler(HotKeyEventKind::released,
                             [&](const HotKeyEvent&) {
                               keys.removeHandler(*self);
                               keys.removeHandler(older);
                               log.push_back("removing");
                               return HotKeyStatus::notHandled;
                             })
             .value();
  tap(window, Qt::Key_Escape);
  tap(window, Qt::Key_Escape);
  EXPECT_EQ(log, (std::vector<std::string>{"removing"}));
}

TEST_F(PanelKeysTest, AKeyIsRegisteredOnce) {
  add(HotKeyCode::Escape, {}, 2);
  const auto again = keys.registerHotKey(HotKeyCode::Escape, {}, HotKeyId{kSig, 3});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, std::errc::file_exists);
}

}  // namespace
}  // namespace tessel::wayland
