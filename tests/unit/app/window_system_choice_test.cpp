// On any Qt platform but xcb (here: offscreen) the program takes the
// window system that declines politely.

#include <gtest/gtest.h>

#include <memory>

#include "app/window_system_choice.h"
#include "platform/headless/headless_window_system.h"

namespace tessel {
namespace {

TEST(WindowSystemChoice, OffXcbItIsTheHeadlessOne) {
  const std::unique_ptr<WindowSystem> chosen = makeWindowSystem();
  EXPECT_NE(dynamic_cast<headless::WindowSystem*>(chosen.get()), nullptr);
}

}  // namespace
}  // namespace tessel
