#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "private_xvfb.h"
#include "qt_messages.h"
#include "tests/support/runtime_dir.h"

// These tests need Qt on a real X server: each process starts its own Xvfb
// before the application object connects to it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  tessel::testing_x11::PrivateXvfb xvfb;
  std::string error;
  if (!xvfb.start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // No session bus: libdbus would otherwise autolaunch one that outlives us.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessel-test-bus", 1);
  unsetenv("SESSION_MANAGER");
  const tessel::test::PrivateRuntimeDir runtime;

  int result = 1;
  {
    QApplication app(argc, argv);
    tessel::testing_x11::recordQtMessages();
    result = RUN_ALL_TESTS();
  }
  xvfb.stop();
  return result;
}
