#include <QApplication>
#include <gtest/gtest.h>

// Tests that need widgets, timers or queued calls run inside a real
// application object; the event loop is spun by the tests themselves.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
