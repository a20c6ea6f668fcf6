// The mouse monitors and the pointer on a real X server, moved and clicked
// with xdotool (XTEST).

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mouse_monitor.h"
#include "platform/x11/x11_window_system.h"
#include "tests/x11/support/private_display.h"

namespace tessel {
namespace {

using testing::runProgram;
using testing::spinFor;
using testing::spinUntil;

constexpr int kSettleMs = 300;

// The monitor asks where the pointer is when it reads each event, so the
// steps come at a person's pace: each xdotool command runs to its end and
// the event loop runs between them. Drags move with mousemove_relative, a
// device motion: xdotool's absolute mousemove warps the pointer, which
// moves no device and makes no raw motion.
void xdotool(const std::vector<std::vector<std::string>>& steps) {
  for (auto args : steps) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(runProgram(args), 0);
    spinFor(60);
  }
}

struct Seen {
  MouseEventType type;
  int button;
  QPointF position;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  static const char* names[] = {"leftDown", "leftUp",      "rightDown",
                                "rightUp",  "leftDragged", "rightDragged"};
  return os << names[int(s.type)] << " button " << s.button << " at " << s.position.x() << ","
            << s.position.y();
}

class MouseMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    global = windowSystem.addGlobalMouseMonitor([this](const MouseEvent& e) {
      globalSeen.push_back({e.type, e.buttonNumber, e.globalPosition});
      globalTimes.push_back(e.time);
      EXPECT_EQ(e.window, nullptr);
    });
    ASSERT_TRUE(global) << "no global monitor on X11";
    local = addLocalMouseMonitor([this](const MouseEvent& e) {
      localSeen.push_back({e.type, e.buttonNumber, e.globalPosition});
      localWindows.push_back(e.window);
      localTimes.push_back(e.time);
    });
    ASSERT_TRUE(local);
  }

  void settle(std::size_t globalCount, std::size_t localCount = 0) {
    spinUntil([&] { return globalSeen.size() >= globalCount && localSeen.size() >= localCount; });
    spinFor(kSettleMs);
  }

  x11::WindowSystem windowSystem;
  std::unique_ptr<MouseMonitor> global;
  std::unique_ptr<MouseMonitor> local;
  std::vector<Seen> globalSeen;
  std::vector<Seen> localSeen;
  std::vector<QWindow*> localWindows;
  std::vector<std::uint32_t> globalTimes;
  std::vector<std::uint32_t> localTimes;
};

TEST_F(MouseMonitorTest, ClicksElsewhereArriveWithTheirPosition) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> actions;
    std::vector<Seen> expected;
  };
  const std::vector<Case> cases = {
      {"left click",
       {{"mousemove", "300", "200", "click", "1"}},
       {{MouseEventType::leftDown, 0, {300, 200}}, {MouseEventType::leftUp, 0, {300, 200}}}},
      {"right click",
       {{"mousemove", "640", "10", "click", "3"}},
       {{MouseEventType::rightDown, 1, {640, 10}}, {MouseEventType::rightUp, 1, {640, 10}}}},
      {"wheel and middle button",
       {{"mousemove", "50", "60", "click", "4", "click", "5", "click", "6", "click", "7", "click",
         "2"}},
       {}},
      {"left drag",
       {{"mousemove", "100", "100", "mousedown", "1"},
        {"mousemove_relative", "30", "40"},
        {"mouseup", "1"}},
       {{MouseEventType::leftDown, 0, {100, 100}},
        {MouseEventType::leftDragged, 0, {130, 140}},
        {MouseEventType::leftUp, 0, {130, 140}}}},
      {"right drag",
       {{"mousemove", "400", "400", "mousedown", "3"},
        {"mousemove_relative", "--", "-10", "-20"},
        {"mouseup", "3"}},
       {{MouseEventType::rightDown, 1, {400, 400}},
        {MouseEventType::rightDragged, 1, {390, 380}},
        {MouseEventType::rightUp, 1, {390, 380}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    globalSeen.clear();
    xdotool(c.actions);
    settle(c.expected.size());
    EXPECT_EQ(globalSeen, c.expected);
    EXPECT_TRUE(localSeen.empty());
  }
}

// A click on one of our own windows is the local monitor's alone, reported
// once even though Qt passes it from the window to the widget and on up to
// its parents.
TEST_F(MouseMonitorTest, ClicksOnOurOwnWindowAreLocalOnly) {
  QWidget window;
  window.setGeometry(200, 150, 300, 200);
  auto* child = new QWidget(&window);  // ignores the press, so Qt passes it to the parent
  child->setGeometry(0, 0, 300, 200);
  window.show();
  ASSERT_TRUE(
      spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
  spinFor(200);

  xdotool({{"mousemove", "250", "180", "click", "1", "click", "3"}});
  settle(0, 4);
  const std::vector<Seen> expected = {{MouseEventType::leftDown, 0, {250, 180}},
                                      {MouseEventType::leftUp, 0, {250, 180}},
                                      {MouseEventType::rightDown, 1, {250, 180}},
                                      {MouseEventType::rightUp, 1, {250, 180}}};
  EXPECT_EQ(localSeen, expected);
  for (QWindow* w : localWindows) EXPECT_EQ(w, window.windowHandle());
  EXPECT_TRUE(globalSeen.empty()) << globalSeen.front();

  // A press on our window that is let go elsewhere stays ours to the end.
  localSeen.clear();
  xdotool({{"mousemove", "250", "180", "mousedown", "1"},
           {"mousemove_relative", "450", "420"},
           {"mouseup", "1"}});
  settle(0, 3);
  EXPECT_TRUE(globalSeen.empty());
  ASSERT_GE(localSeen.size(), 3u);
  EXPECT_EQ(localSeen.front().type, MouseEventType::leftDown);
  EXPECT_EQ(localSeen.back(), (Seen{MouseEventType::leftUp, 0, {700, 600}}));

  // Once the window is gone, the same place is another program's.
  window.hide();
  spinFor(200);
  globalSeen.clear();
  xdotool({{"mousemove", "250", "180", "click", "1"}});
  settle(2);
  EXPECT_EQ(globalSeen.size(), 2u);
}

// An open menu holds the pointer: a press elsewhere comes to the menu (the
// local monitor) and is seen by the global one too, with the same time, by
// which the program tells that they are one press.
TEST_F(MouseMonitorTest, APressThatDismissesOurMenuCarriesOneTimeInBothMonitors) {
  QMenu menu;
  menu.addAction(QStringLiteral("an item"));
  menu.popup(QPoint(100, 100));
  ASSERT_TRUE(spinUntil([&] { return menu.windowHandle() && menu.windowHandle()->isExposed(); }));
  spinFor(300);  // the menu has the pointer
  xdotool({{"mousemove", "600", "500", "click", "1"}});
  settle(1, 1);
  ASSERT_FALSE(localSeen.empty());
  EXPECT_EQ(localSeen.front().type, MouseEventType::leftDown);
  EXPECT_EQ(localWindows.front(), menu.windowHandle());
  ASSERT_FALSE(globalSeen.empty());
  EXPECT_EQ(globalSeen.front().type, MouseEventType::leftDown);
  EXPECT_NE(localTimes.front(), 0u);
  EXPECT_EQ(globalTimes.front(), localTimes.front());
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(MouseMonitorTest, RemovingAMonitorStopsIt) {
  global.reset();
  xdotool({{"mousemove", "300", "200", "click", "1"}});
  spinFor(kSettleMs);
  EXPECT_TRUE(globalSeen.empty());
}

// Asked of the server, so it is right also when Qt has seen no event (here:
// no window of ours is under the pointer).
TEST_F(MouseMonitorTest, ThePointerIsWhereTheServerHasItWithItsButtons) {
  xdotool({{"mousemove", "321", "123"}});
  PointerState p = windowSystem.pointer();
  EXPECT_EQ(p.position, QPointF(321, 123));
  EXPECT_FALSE(p.anyButtonDown);

  for (const char* button : {"1", "3"}) {
    SCOPED_TRACE(button);
    xdotool({{"mousedown", button}, {"mousemove_relative", "40", "30"}});
    p = windowSystem.pointer();
    EXPECT_EQ(p.position, QPointF(361, 153));
    EXPECT_TRUE(p.anyButtonDown);
    xdotool({{"mouseup", button}, {"mousemove", "321", "123"}});
    EXPECT_FALSE(windowSystem.pointer().anyButtonDown);
  }
}

}  // namespace
}  // namespace tessel
