// On Qt's xcb platform the program takes the X11 window system, and that
// one hands out the X11 services (the offscreen side is in
// tests/unit/app).

#include <gtest/gtest.h>

#include <memory>

#include "app/window_system_choice.h"
#include "platform/x11/x11_hot_key_service.h"
#include "platform/x11/x11_window_system.h"
#include "tests/x11/support/private_display.h"

namespace tessel {
namespace {

TEST(WindowSystemChoice, OnXcbItIsTheX11OneWithItsServices) {
  const std::unique_ptr<WindowSystem> chosen = makeWindowSystem();
  ASSERT_NE(dynamic_cast<x11::WindowSystem*>(chosen.get()), nullptr);
  EXPECT_NE(dynamic_cast<x11::HotKeyService*>(chosen->makeHotKeyService().get()), nullptr);
  EXPECT_NE(chosen->addGlobalMouseMonitor([](const MouseEvent&) {}), nullptr);
  EXPECT_EQ(chosen->filePromiseTransports().size(), 1u) << "X Direct Save";
  EXPECT_NE(chosen->fileDragOffer(), nullptr) << "the stored file, offered per receiver";
}

}  // namespace
}  // namespace tessel
