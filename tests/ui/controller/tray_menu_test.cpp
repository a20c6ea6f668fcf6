/*
 * Builds the tray menu with opacities 50, 75 and 100 and compares it with a fixed table, then
 * checks the handler each item calls, the ticks and the grouping of the choices. Items are told
 * apart by menuActionName and menuActionTag, and the tag is also the number a choice hands to its
 * handler. applyCheckMarks sets the ticks on a built menu, and triggering a choice moves them
 * within its group.
 */
#include "windows/tray_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <gtest/gtest.h>

namespace tessel {
namespace {

// A null title marks a separator, and a false enabled marks a heading. Separators keep an empty
// action, tag 0 and enabled true, because the test compares those fields for them too.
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
    {"Follow Desktop", "changeNightShift", 0, true},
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
  // Stops the test on a wrong count, because the loop indexes kExpected by menu position and a
  // fifteenth item would read past its 14 entries.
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
  // Triggers all 14 items, of which 9 must reach a handler: the 3 separators and 2 headings leave
  // no entry. QAction ignores trigger() while it is disabled, which silences the headings.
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
      {0, 75, {"Follow Desktop", "75%"}},
      {1, 100, {"Always On", "100%"}},
      {2, 50, {"Always Off", "50%"}},
      {5, 60, {}},  // values that are not offered tick nothing
  };
  // The cases share one menu, so each also checks that the previous ticks go away: after mode 2
  // and 50%, the pair 5 and 60 must clear both.
  for (const auto& c : cases) {
    applyCheckMarks(*menu, c.mode, c.opacity);
    std::vector<QString> checked;
    for (QAction* a : menu->actions()) {
      if (a->isChecked()) checked.push_back(a->text());
    }
    EXPECT_EQ(checked, c.checked) << c.mode << " " << c.opacity;
  }
}

// QMenu's own view of an item, as its style draws it.
class MenuView : public QMenu {
 public:
  using QMenu::initStyleOption;
};

// The three modes are one exclusive choice and the opacities another: each
// shows radio marks, exactly one of a group is ticked, and choosing the ticked
// item again leaves it ticked.
TEST(StatusMenu, EachGroupOfChoicesIsExclusiveWithRadioMarks) {
  // initStyleOption is protected in QMenu, so the built actions are shown through a MenuView as
  // well. addAction does not take ownership, so built must stay alive while they are used.
  MenuView menu;
  auto built = buildTrayMenu({50, 75, 100}, {});
  for (QAction* a : built->actions()) menu.addAction(a);
  const auto actions = menu.actions();
  QActionGroup* modes = nullptr;
  QActionGroup* opacities = nullptr;
  for (QAction* a : actions) {
    const QString name = menuActionName(*a);
    SCOPED_TRACE(a->text().toStdString());
    QStyleOptionMenuItem option;
    menu.initStyleOption(&option, a);
    if (name == "changeNightShift" || name == "changeOpacity") {
      ASSERT_NE(a->actionGroup(), nullptr);
      EXPECT_EQ(a->actionGroup()->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
      EXPECT_EQ(option.checkType, QStyleOptionMenuItem::Exclusive);
      // Refers to the pointer for this kind of choice: the first item fills it with its group, and
      // later ones must share that group.
      QActionGroup*& group = name == "changeNightShift" ? modes : opacities;
      if (!group) group = a->actionGroup();
      EXPECT_EQ(a->actionGroup(), group);
    } else {
      EXPECT_EQ(a->actionGroup(), nullptr);
      EXPECT_FALSE(a->isCheckable());
      EXPECT_EQ(option.checkType, QStyleOptionMenuItem::NotCheckable);
    }
  }
  ASSERT_NE(modes, nullptr);
  ASSERT_NE(opacities, nullptr);
  EXPECT_NE(modes, opacities);
  EXPECT_EQ(modes->actions().size(), 3);
  EXPECT_EQ(opacities->actions().size(), 3);

  // Starts on mode 1, so that choosing the group's first item has a tick to move; the opacity must
  // still be 100% at the end.
  applyCheckMarks(*built, 1, 100);
  modes->actions()[0]->trigger();  // the user's choice moves the mark at once
  EXPECT_EQ(modes->checkedAction(), modes->actions()[0]);
  modes->actions()[0]->trigger();  // and choosing it again keeps it
  EXPECT_EQ(modes->checkedAction(), modes->actions()[0]);
  EXPECT_EQ(opacities->checkedAction()->text(), "100%");
}

}  // namespace
}  // namespace tessel
