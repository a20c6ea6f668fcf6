#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/runtime_dir.h"

// Tests that need widgets, timers or queued calls run inside a real
// application object; the event loop is spun by the tests themselves.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  // CTest lists the cases without the tests' environment; no display is
  // needed for that, and none may be there.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  std::unique_ptr<tessel::test::PrivateRuntimeDir> runtime;
  if (!listing) runtime = std::make_unique<tessel::test::PrivateRuntimeDir>();
  std::unique_ptr<QApplication> app;
  if (!listing) app = std::make_unique<QApplication>(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
