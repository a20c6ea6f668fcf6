#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/runtime_dir.h"
#include "tests/x11/support/private_display.h"

// Each test process gets an X server of its own, started before the
// application object so that Qt runs on it with its xcb platform. CTest
// runs every case in a process of its own, so no case sees another's state.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  tessel::testing::PrivateDisplay display;
  const tessel::test::PrivateRuntimeDir runtime;
  qputenv("QT_QPA_PLATFORM", "xcb");
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
