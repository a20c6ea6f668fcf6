/*
 * Runs a real picom on the test display and checks that a CompositorWatch and compositorRunning()
 * agree on whether a compositor is there. The watch is polled through spinUntil() with a time
 * limit, since picom starts and stops in its own time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/x11/x11_compositor.h"
#include "platform/x11/x11_window_system.h"
#include "tests/x11/support/private_display.h"

namespace tessel {
namespace {

using testing::spawnProgram;
using testing::spinUntil;
using testing::stopProgram;

pid_t startCompositor() {
  // The empty configuration keeps a user's own picom settings out of the test.
  return spawnProgram({"picom", "--backend", "xrender", "--config", "/dev/null"});
}

using x11::compositorRunning;

TEST(CompositorTest, FollowsACompositorStartingAndStopping) {
  x11::WindowSystem windowSystem;
  const std::unique_ptr<CompositorWatch> watch = windowSystem.watchCompositor();
  std::vector<bool> changes;
  QObject::connect(watch.get(), &CompositorWatch::changed,
                   [&changes](bool running) { changes.push_back(running); });
  EXPECT_FALSE(watch->running());
  EXPECT_FALSE(compositorRunning());

  const pid_t picom = startCompositor();
  EXPECT_TRUE(spinUntil([&watch] { return watch->running(); }, 10000));
  EXPECT_TRUE(compositorRunning());

  stopProgram(picom);
  EXPECT_TRUE(spinUntil([&watch] { return !watch->running(); }, 5000));
  EXPECT_FALSE(compositorRunning());
  // Exactly one signal per transition: a repeated report, such as true, true, false, fails here.
  EXPECT_EQ(changes, std::vector<bool>({true, false}));
}

TEST(CompositorTest, AWatchMadeWhileOneRunsStartsRunning) {
  const pid_t picom = startCompositor();
  ASSERT_TRUE(spinUntil([] { return compositorRunning(); }, 10000));
  // The window system is a temporary, destroyed at the end of this statement, so the watch must
  // work without it.
  const std::unique_ptr<CompositorWatch> watch = x11::WindowSystem().watchCompositor();
  EXPECT_TRUE(watch->running());
  stopProgram(picom);
  EXPECT_TRUE(spinUntil([&watch] { return !watch->running(); }, 5000));
}

}  // namespace
}  // namespace tessel
