// Off X11 (here: Qt's offscreen platform) the desktop services decline
// politely, and the shortcuts object copes with a service that declines.

#include <gtest/gtest.h>

#include "platform/hotkeys.h"
#include "platform/mouse_monitor.h"
#include "shortcuts/shelf_shortcuts.h"

namespace tessel {
namespace {

TEST(WithoutX11, HotKeysAreDeclined) {
  auto service = makeHotKeyService();
  auto handler = service->installHandler(HotKeyEventKind::released,
                                         [](const HotKeyEvent&) { return HotKeyStatus::handled; });
  ASSERT_FALSE(handler);
  EXPECT_EQ(handler.error().domain, kHotKeyDomain);
  EXPECT_EQ(handler.error().code, kHotKeysUnavailable);
  EXPECT_FALSE(service->registerHotKey(HotKeyCode::Escape, {}, HotKeyId{1, 1}));

  ShelfShortcuts shortcuts(*service);
  shortcuts.update(true, true);
  shortcuts.update(false, false);
}

TEST(WithoutX11, ThereIsNoGlobalMouseMonitorButALocalOne) {
  EXPECT_EQ(addGlobalMouseMonitor([](const MouseEvent&) {}), nullptr);
  EXPECT_NE(addLocalMouseMonitor([](const MouseEvent&) {}), nullptr);
}

}  // namespace
}  // namespace tessel
