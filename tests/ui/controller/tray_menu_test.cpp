#include "windows/tray_menu.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace tessel {
namespace {

struct Item {
  const char* title;  // nullptr for a separator
  const char* action;
  int tag;
  bool enabled;
};

// The menu, item by item, in order.
const Item kExpected[] = {
    {"About Tessel", "showAbout", 0, true},
    {"Toggle Shelf", "toggleFromMenu", 0, true},
    {nullptr, "", 0, true},
    {"Night Shift", "", 0, false},
    {"Reflect macOS", "changeNightShift", 0, true},
    {"Always On", "changeNightShift", 1, true},
    {"Always Off", "changeNightShift", 2, true},
    {nullptr, "", 0, true},
    {"Glass Opacity", "", 0, false},
    {"50%", "changeOpacity", 50, true},
    {"75%", "changeOpacity", 75, true},
    {"100%", "changeOpacity", 100, true},
    {nullptr, "", 0, true},
    {"Quit Tessel", "quit", 0, true},
};

TEST(StatusMenu, ItemsInOrderWithTagsAndHeadingsDisabled) {
  auto menu = buildTrayMenu({50, 75, 100}, {});
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(kExpected)));
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const QAction& a = *actions[i];
    const Item& e = kExpected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(a.isSeparator(), e.title == nullptr);
    if (e.title) {
      EXPECT_EQ(a.text(), e.title);
    }
    EXPECT_EQ(menuActionName(a), e.action);
    EXPECT_EQ(menuActionTag(a), e.tag);
    EXPECT_EQ(a.isEnabled(), e.enabled);
  }
  EXPECT_EQ(actions.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST(StatusMenu, EachItemCallsItsActionWithItsTag) {
  std::vector<std::string> calls;
  TrayMenuActions handlers;
  handlers.showAbout = [&] { calls.push_back("about"); };
  handlers.toggleFromMenu = [&] { calls.push_back("toggle"); };
  handlers.changeNightShift = [&](int tag) { calls.push_back("mode " + std::to_string(tag)); };
  handlers.changeOpacity = [&](int tag) { calls.push_back("opacity " + std::to_string(tag)); };
  handlers.quit = [&] { calls.push_back("quit"); };
  auto menu = buildTrayMenu({50, 75, 100}, handlers);
  for (QAction* a : menu->actions()) a->trigger();
  // Headings and separators do nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"about", "toggle", "mode 0", "mode 1", "mode 2",
                                             "opacity 50", "opacity 75", "opacity 100", "quit"}));
}

TEST(StatusMenu, CheckMarksFollowTheValuesAndOnlyTheChoices) {
  auto menu = buildTrayMenu({50, 75, 100}, {});
  struct Case {
    int mode;
    int opacity;
    std::vector<QString> checked;
  } cases[] = {
      {0, 75, {"Reflect macOS", "75%"}},
      {1, 100, {"Always On", "100%"}},
      {2, 50, {"Always Off", "50%"}},
      {5, 60, {}},  // values that are not offered tick nothing
  };
  for (const auto& c : cases) {
    applyCheckMarks(*menu, c.mode, c.opacity);
    std::vector<QString> checked;
    for (QAction* a : menu->actions()) {
      if (a->isChecked()) checked.push_back(a->text());
    }
    EXPECT_EQ(checked, c.checked) << c.mode << " " << c.opacity;
  }
}

}  // namespace
}  // namespace tessel
