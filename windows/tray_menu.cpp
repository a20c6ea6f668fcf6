/*
 * Builds the tray menu and keeps its ticks in line with the settings. Each item carries a name and
 * an integer tag on its QAction; the tag is what a choice hands to its callback, and the pair is
 * how applyCheckMarks() later finds the item to tick. Separators and headings carry neither.
 */
#include "windows/tray_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QKeySequence>
#include <QMenu>

namespace tessel {
namespace {

constexpr const char* kActionProperty = "tesselAction";

QAction* addItem(QMenu& menu, const QString& title, const char* name, int tag,
                 std::function<void()> run) {
  QAction* action = menu.addAction(title);
  action->setProperty(kActionProperty, QString::fromLatin1(name));
  action->setData(tag);
  // An empty callback is left unconnected, since calling an empty std::function throws. The action
  // is the connection's context, so the connection ends with it.
  if (run) QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
  return action;
}

// A heading: disabled, no action, so it cannot be chosen.
void addHeading(QMenu& menu, const QString& title) {
  QAction* heading = menu.addAction(title);
  heading->setEnabled(false);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
}

// One of a heading's choices. The group makes them exclusive, so the menu
// shows radio marks; the check column gives them their indentation.
QAction* addChoice(QMenu& menu, QActionGroup& group, const QString& title, const char* name,
                   int tag, const std::function<void(int)>& change) {
  QAction* action =
      addItem(menu, title, name, tag,
              change ? std::function<void()>([change, tag] { change(tag); }) : nullptr);
  action->setCheckable(true);
  group.addAction(action);
  return action;
}

}  // namespace

std::unique_ptr<QMenu> buildTrayMenu(const std::vector<int>& opacityOptions,
                                     const TrayMenuActions& actions) {
  auto menu = std::make_unique<QMenu>();
  addItem(*menu, "About Tessel", "showAbout", 0, actions.showAbout);
  addItem(*menu, "Toggle Shelf", "toggleFromMenu", 0, actions.toggleFromMenu);
  menu->addSeparator();
  addHeading(*menu, "Night Shift");
  // Each heading has its own group, so picking a mode leaves the opacity tick alone. The menu owns
  // both groups.
  auto* modes = new QActionGroup(menu.get());
  // Mode 0 follows the desktop's light or dark preference.
  addChoice(*menu, *modes, "Follow Desktop", "changeNightShift", 0, actions.changeNightShift);
  addChoice(*menu, *modes, "Always On", "changeNightShift", 1, actions.changeNightShift);
  addChoice(*menu, *modes, "Always Off", "changeNightShift", 2, actions.changeNightShift);
  menu->addSeparator();
  addHeading(*menu, "Glass Opacity");
  auto* opacities = new QActionGroup(menu.get());
  for (int option : opacityOptions) {
    addChoice(*menu, *opacities, QString::number(option) + "%", "changeOpacity", option,
              actions.changeOpacity);
  }
  menu->addSeparator();
  QAction* quit = addItem(*menu, "Quit Tessel", "quit", 0, actions.quit);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  return menu;
}

// setChecked() does not emit triggered, so updating the ticks never runs the callbacks. An opacity
// that no item offers leaves that group without a tick.
void applyCheckMarks(QMenu& menu, int nightShift, int opacityPercent) {
  for (QAction* action : menu.actions()) {
    const QString name = menuActionName(*action);
    if (name == "changeNightShift") {
      action->setChecked(menuActionTag(*action) == nightShift);
    } else if (name == "changeOpacity") {
      action->setChecked(menuActionTag(*action) == opacityPercent);
    }
  }
}

QString menuActionName(const QAction& action) {
  return action.property(kActionProperty).toString();
}

// An item without a tag also gives 0, the same as the first mode, so the name has to be checked
// before the tag.
int menuActionTag(const QAction& action) {
  return action.data().toInt();
}

}  // namespace tessel
