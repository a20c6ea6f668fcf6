#include "windows/tray_menu.h"

#include <QPainter>

#include "windows/tray_icon.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QImage>
#include <QStyleOptionMenuItem>
#include <gtest/gtest.h>

namespace tessel {
namespace {

struct Item {
  const char* title;  // nullptr for a separator
  bool enabled;
  bool choice;
};

// The menu, item by item, in order, with the texts the user sees.
const Item kExpected[] = {
    {"About Tessel", true, false},
    {"Toggle Shelf", true, false},
    {nullptr, true, false},
    {"Night Shift", false, false},
    {"Follow Desktop", true, true},
    {"Always On", true, true},
    {"Always Off", true, true},
    {nullptr, true, false},
    {"Glass Opacity", false, false},
    {"50%", true, true},
    {"75%", true, true},
    {"100%", true, true},
    {nullptr, true, false},
    {"Quit Tessel", true, false},
};

TEST(StatusMenu, ItemsInOrderWithHeadingsDisabled) {
  TrayMenu menu({50, 75, 100});
  const auto actions = menu.actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(kExpected)));
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const QAction& a = *actions[i];
    const Item& e = kExpected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(a.isSeparator(), e.title == nullptr);
    if (e.title) {
      EXPECT_EQ(a.text(), e.title);
    }
    EXPECT_EQ(a.isEnabled(), e.enabled);
    EXPECT_EQ(a.isCheckable(), e.choice);
  }
  EXPECT_EQ(actions.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

std::string nameOf(Appearance appearance) {
  switch (appearance) {
    case Appearance::followDesktop:
      return "follow";
    case Appearance::dark:
      return "dark";
    case Appearance::light:
      return "light";
  }
  return "?";
}

TEST(StatusMenu, EachItemSendsItsSignalAndEachChoiceItsValue) {
  TrayMenu menu({50, 75, 100});
  std::vector<std::string> calls;
  QObject::connect(&menu, &TrayMenu::aboutRequested, [&] { calls.push_back("about"); });
  QObject::connect(&menu, &TrayMenu::toggleRequested, [&] { calls.push_back("toggle"); });
  QObject::connect(&menu, &TrayMenu::appearanceChosen, [&](Appearance appearance) {
    calls.push_back("appearance " + nameOf(appearance));
  });
  QObject::connect(&menu, &TrayMenu::opacityChosen,
                   [&](int percent) { calls.push_back("opacity " + std::to_string(percent)); });
  QObject::connect(&menu, &TrayMenu::quitRequested, [&] { calls.push_back("quit"); });
  for (QAction* a : menu.actions()) a->trigger();
  // Headings and separators do nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"about", "toggle", "appearance follow",
                                             "appearance dark", "appearance light", "opacity 50",
                                             "opacity 75", "opacity 100", "quit"}));
}

std::vector<QString> checked(const QMenu& menu) {
  std::vector<QString> titles;
  for (QAction* a : menu.actions()) {
    if (a->isChecked()) titles.push_back(a->text());
  }
  return titles;
}

TEST(StatusMenu, CheckMarksFollowTheValuesAndOnlyTheChoices) {
  TrayMenu menu({50, 75, 100});
  struct Case {
    Appearance appearance;
    int opacity;
    std::vector<QString> checked;
  } cases[] = {
      {Appearance::followDesktop, 75, {"Follow Desktop", "75%"}},
      {Appearance::dark, 100, {"Always On", "100%"}},
      {Appearance::light, 50, {"Always Off", "50%"}},
      {Appearance::dark, 60, {"Always On"}},  // an opacity that is not offered ticks none
  };
  for (const auto& c : cases) {
    menu.showChoices(c.appearance, c.opacity);
    EXPECT_EQ(checked(menu), c.checked) << nameOf(c.appearance) << " " << c.opacity;
  }
}

// QMenu's own view of an item, as its style draws it.
class MenuView : public TrayMenu {
 public:
  using QMenu::initStyleOption;
  using TrayMenu::TrayMenu;
};

// The three appearances are one exclusive choice and the opacities another:
// each shows radio marks, exactly one of a group is ticked, and choosing the
// ticked item again leaves it ticked.
TEST(StatusMenu, EachGroupOfChoicesIsExclusiveWithRadioMarks) {
  MenuView menu({50, 75, 100});
  std::vector<QActionGroup*> groups;
  for (QAction* a : menu.actions()) {
    SCOPED_TRACE(a->text().toStdString());
    QStyleOptionMenuItem option;
    menu.initStyleOption(&option, a);
    if (a->isCheckable()) {
      ASSERT_NE(a->actionGroup(), nullptr);
      EXPECT_EQ(a->actionGroup()->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
      EXPECT_EQ(option.checkType, QStyleOptionMenuItem::Exclusive);
      if (groups.empty() || groups.back() != a->actionGroup()) groups.push_back(a->actionGroup());
    } else {
      EXPECT_EQ(a->actionGroup(), nullptr);
      EXPECT_EQ(option.checkType, QStyleOptionMenuItem::NotCheckable);
    }
  }
  ASSERT_EQ(groups.size(), 2u) << "the appearances, then the opacities";
  QActionGroup* appearances = groups[0];
  QActionGroup* opacities = groups[1];
  EXPECT_EQ(appearances->actions().size(), 3);
  EXPECT_EQ(opacities->actions().size(), 3);

  menu.showChoices(Appearance::dark, 100);
  appearances->actions()[0]->trigger();  // the user's choice moves the mark at once
  EXPECT_EQ(appearances->checkedAction(), appearances->actions()[0]);
  appearances->actions()[0]->trigger();  // and choosing it again keeps it
  EXPECT_EQ(appearances->checkedAction(), appearances->actions()[0]);
  EXPECT_EQ(opacities->checkedAction()->text(), "100%");
}

// The leftmost column of `row` in `image` that differs from the menu's own
// background (sampled at the row's right end, where no text is); -1 for a
// row with no ink.
int inkStart(const QImage& image, const QRect& row) {
  const QRgb background = image.pixel(row.right() - 4, row.center().y());
  // Inside the row's own rectangle, clear of the menu's frame.
  for (int x = row.left() + 2; x <= row.right() - 4; ++x) {
    for (int y = row.top(); y <= row.bottom(); ++y) {
      const QRgb c = image.pixel(x, y);
      if (qAbs(qGray(c) - qGray(background)) > 60) return x;
    }
  }
  return -1;
}

// Each heading's choices are indented one level under it: their text starts
// well to the right of the heading's, in the style the menu is drawn with.
// Unticked choices carry no mark, so their first ink is their text.
TEST(StatusMenu, ChoicesAreIndentedUnderTheirHeadings) {
  MenuView menu({50, 75, 100});
  menu.showChoices(Appearance::light, 50);
  menu.adjustSize();
  const QImage image = menu.grab().toImage();
  if (qEnvironmentVariableIsSet("TESSEL_SAVE_MENU")) image.save(qgetenv("TESSEL_SAVE_MENU"));
  int heading = -1;
  for (QAction* a : menu.actions()) {
    SCOPED_TRACE(a->text().toStdString());
    if (a->isSeparator()) continue;
    const int start = inkStart(image, menu.actionGeometry(a));
    ASSERT_GE(start, 0);
    if (!a->isEnabled()) {
      heading = start;
    } else if (a->isCheckable() && !a->isChecked()) {
      ASSERT_GE(heading, 0);
      EXPECT_GE(start - heading, 12)
          << "heading text at x=" << heading << ", choice at x=" << start;
    }
  }
}

// The tray icon reads plainly on light panels (Xfce's Greybird, Plasma's
// Breeze) and dark ones (tint2, Breeze Dark): over each, a good part of its
// square stands out clearly from the panel.
TEST(TrayIcon, PlainOnLightAndDarkPanels) {
  const QIcon icon = trayIconImage();
  const struct {
    const char* panel;
    QColor colour;
  } panels[] = {
      {"white", QColor(255, 255, 255)},     {"Greybird", QColor(0xe6, 0xe6, 0xe6)},
      {"Breeze", QColor(0xef, 0xf0, 0xf1)}, {"Breeze Dark", QColor(0x31, 0x36, 0x3b)},
      {"tint2 black", QColor(0, 0, 0)},     {"mid grey", QColor(0x80, 0x80, 0x80)},
  };
  for (int size : {16, 22, 24, 32}) {
    for (const auto& p : panels) {
      SCOPED_TRACE(std::string(p.panel) + " at " + std::to_string(size));
      QImage shown(size, size, QImage::Format_RGB32);
      shown.fill(p.colour);
      QPainter painter(&shown);
      icon.paint(&painter, shown.rect());
      painter.end();
      if (qEnvironmentVariableIsSet("TESSEL_SAVE_ICONS")) {
        shown.scaled(size * 4, size * 4)
            .save(qEnvironmentVariable("TESSEL_SAVE_ICONS") +
                  QStringLiteral("/icon-%1-%2.png")
                      .arg(size)
                      .arg(QString::fromLatin1(p.panel).replace(' ', '-')));
      }
      int standingOut = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          if (qAbs(qGray(shown.pixel(x, y)) - qGray(p.colour.rgb())) >= 80) ++standingOut;
        }
      }
      EXPECT_GE(standingOut * 100 / (size * size), 25) << standingOut << " pixels stand out";
    }
  }
}

// The menu opens from the host's point toward the room there is, never
// over the point; a point near an edge is an icon in the middle of a panel
// there, and the menu opens clear of that panel.
TEST(TrayIcon, TheMenuOpensFromThePointClearOfThePanel) {
  const QRect screen(0, 0, 1280, 800);
  const QSize menu(200, 300);
  const struct {
    const char* where;
    QPoint at;
    QPoint place;
  } rows[] = {
      {"middle", {600, 300}, {600, 300}},
      {"no room below", {600, 700}, {600, 400}},
      {"no room to the right", {1150, 300}, {950, 300}},
      // Plasma's 44 px panel at the bottom (756 to 800), clicked at its middle.
      {"a bottom panel", {600, 778}, {600, 456}},
      {"bottom right corner", {1260, 790}, {1040, 480}},
      // Waybar's 30 px bar at the top, the icon at its right end.
      {"a top bar at the right", {1259, 15}, {1038, 30}},
      {"top left", {12, 16}, {24, 32}},
  };
  for (const auto& row : rows) {
    const QPoint place = trayMenuPosition(row.at, menu, screen);
    EXPECT_EQ(place, row.place) << row.where;
    EXPECT_TRUE(screen.contains(QRect(place, menu))) << row.where;
  }
  // A screen that does not start at the origin (the second of two).
  EXPECT_EQ(trayMenuPosition({2860, 790}, menu, QRect(1280, 0, 1600, 900)), QPoint(2640, 490));
  // A screen too small for the menu: its top left corner.
  EXPECT_EQ(trayMenuPosition({100, 100}, menu, QRect(0, 0, 150, 250)), QPoint(0, 0));
}

TEST(TrayIcon, TheHostsPointCountsUnlessThePointerIsFarFromIt) {
  EXPECT_EQ(trayMenuAnchor({600, 770}, std::nullopt), QPoint(600, 770));
  // Plasma's anchor at its panel's edge, the pointer on the icon below it.
  EXPECT_EQ(trayMenuAnchor({600, 770}, QPoint(612, 785)), QPoint(600, 770));
  // Waybar's point in its own widget, the pointer on the icon far away.
  EXPECT_EQ(trayMenuAnchor({12, 16}, QPoint(1259, 15)), QPoint(1259, 15));
}

}  // namespace
}  // namespace tessel
