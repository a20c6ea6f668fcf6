#include "windows/menu_model.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <gtest/gtest.h>

#include <vector>

#include "windows/tray_menu.h"

namespace tessel {
namespace {

QJsonArray model(const QMenu& menu) {
  return QJsonDocument::fromJson(menuModelJson(menu)).array();
}

// The tray menu as a host that draws its own menus receives it: every item
// in order, headings not choosable, the current choices marked.
TEST(MenuModel, TheTrayMenuWithItsChoicesMarked) {
  TrayMenu menu({50, 75, 100});
  menu.showChoices(Appearance::dark, 50);
  const QJsonArray items = model(menu);
  ASSERT_EQ(items.size(), menu.actions().size());
  QStringList labels, marked, headings;
  int separators = 0;
  for (const QJsonValue& value : items) {
    const QJsonObject item = value.toObject();
    if (item.value("separator").toBool()) {
      ++separators;
      continue;
    }
    labels << item.value("label").toString();
    if (item.value("checked").toBool()) marked << item.value("label").toString();
    if (item.contains("enabled") && !item.value("enabled").toBool()) {
      headings << item.value("label").toString();
    }
    EXPECT_EQ(item.contains("checked"),
              menu.actions()[item.value("id").toString().toInt()]->isCheckable());
  }
  EXPECT_EQ(labels, (QStringList{"About Tessel", "Toggle Shelf", "Night Shift", "Follow Desktop",
                                 "Always On", "Always Off", "Glass Opacity", "50%", "75%", "100%",
                                 "Quit Tessel"}));
  EXPECT_EQ(marked, (QStringList{"Always On", "50%"}));
  EXPECT_EQ(headings, (QStringList{"Night Shift", "Glass Opacity"}));
  EXPECT_EQ(separators, 3);
}

// The id a host sends back names the action it was made from, and triggering
// it is the choice: the same signal as a click in the tray's menu.
TEST(MenuModel, AnIdSentBackIsTheChoice) {
  TrayMenu menu({50, 75, 100});
  std::vector<int> chosen;
  QObject::connect(&menu, &TrayMenu::opacityChosen,
                   [&](int percent) { chosen.push_back(percent); });
  QString id;
  for (const QJsonValue& value : model(menu)) {
    if (value.toObject().value("label").toString() == "100%")
      id = value.toObject().value("id").toString();
  }
  QAction* action = menuModelAction(menu, id);
  ASSERT_NE(action, nullptr);
  action->trigger();
  EXPECT_EQ(chosen, std::vector<int>{100});
}

TEST(MenuModel, SubmenusMnemonicsAndIdsThatNameNothing) {
  QMenu menu;
  menu.addAction("&Open");
  QAction* hidden = menu.addAction("Hidden");
  hidden->setVisible(false);
  QMenu* sub = menu.addMenu("More && more");
  sub->addAction("Inner");
  menu.addSeparator();
  menu.addAction("Off")->setEnabled(false);
  const QJsonArray items = model(menu);
  ASSERT_EQ(items.size(), 4);  // the hidden one is left out
  EXPECT_EQ(items[0].toObject().value("label").toString(), "Open");
  const QJsonObject more = items[1].toObject();
  EXPECT_EQ(more.value("label").toString(), "More & more");
  EXPECT_EQ(more.value("id").toString(), "2");
  ASSERT_EQ(more.value("items").toArray().size(), 1);
  EXPECT_EQ(more.value("items").toArray()[0].toObject().value("id").toString(), "2.0");
  EXPECT_EQ(menuModelAction(menu, "2.0"), sub->actions()[0]);
  // What a host must not trigger: a submenu, a separator, a disabled item,
  // and ids that name nothing.
  for (const char* id : {"2", "3", "4", "9", "0.0", "-1", "x", ""}) {
    EXPECT_EQ(menuModelAction(menu, id), nullptr) << id;
  }
}

}  // namespace
}  // namespace tessel
