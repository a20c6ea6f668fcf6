// Off X11 (here: Qt's offscreen platform) the window system declines
// politely, and the shortcuts object copes with its hot keys.

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>
#include <memory>

#include "platform/headless/headless_window_system.h"
#include "platform/mouse_monitor.h"
#include "shortcuts/shelf_shortcuts.h"

namespace tessel {
namespace {

// Both calls must fail with an error and not crash or pretend to work, and the handler's error
// must carry a description to show.
TEST(WithoutX11, HotKeysAreDeclined) {
  headless::WindowSystem windowSystem;
  auto service = windowSystem.makeHotKeyService();
  auto handler = service->installHandler(HotKeyEventKind::released,
                                         [](const HotKeyEvent&) { return HotKeyStatus::handled; });
  ASSERT_FALSE(handler);
  EXPECT_EQ(handler.error().code, std::errc::not_supported);
  EXPECT_FALSE(handler.error().description.empty());
  const auto key = service->registerHotKey(HotKeyCode::Escape, {}, HotKeyId{1, 1});
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().code, std::errc::not_supported);

  // Declared after the service it refers to, so it is destroyed first and its destructor can still
  // use the service.
  ShelfShortcuts shortcuts(*service);
  // Turning the keys on fails, and turning them off then has nothing to take back; neither may
  // throw or crash.
  shortcuts.update(true, true);
  shortcuts.update(false, false);
}

TEST(WithoutX11, ThereIsNoGlobalMouseMonitorButALocalOne) {
  headless::WindowSystem windowSystem;
  // The monitor is declined with a null pointer, not an error object, so callers have to expect
  // null.
  EXPECT_EQ(windowSystem.addGlobalMouseMonitor([](const MouseEvent&) {}), nullptr);
  EXPECT_NE(addLocalMouseMonitor([](const MouseEvent&) {}), nullptr);
}

TEST(WithoutX11, NoCompositorRunsThePointerIsQtsAndDragsHaveNoTransportOfItsOwn) {
  headless::WindowSystem windowSystem;
  EXPECT_FALSE(windowSystem.watchCompositor()->running());
  // Offscreen there is no real mouse, so the test sets the position through Qt and expects the
  // same point back.
  QCursor::setPos(123, 45);
  const PointerState pointer = windowSystem.pointer();
  EXPECT_EQ(pointer.position, QPointF(123, 45));
  EXPECT_FALSE(pointer.anyButtonDown);
  EXPECT_TRUE(windowSystem.filePromiseTransports().empty());
}

// The shape is Qt's widget mask everywhere; an empty one must not lift it.
TEST(WithoutX11, ThePanelShapeIsTheMaskAndNeverNone) {
  headless::WindowSystem windowSystem;
  QWidget panel;
  panel.resize(100, 80);
  windowSystem.applyPanelHints(panel);
  // Two separate rectangles, so that a mask made from the bounding box alone would not pass.
  const QRegion shape = QRegion(10, 10, 30, 40) + QRegion(50, 0, 20, 20);
  windowSystem.setPanelShape(panel, shape);
  // Asking for blur must leave the mask just set as it is.
  windowSystem.setBlurBehind(panel, shape);
  EXPECT_EQ(panel.mask(), shape);
  windowSystem.setPanelShape(panel, QRegion());
  // An empty mask would make Qt show the whole widget, so a single pixel stands in for "no shape".
  EXPECT_EQ(panel.mask(), QRegion(0, 0, 1, 1));
}

}  // namespace
}  // namespace tessel
