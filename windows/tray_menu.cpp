#include "windows/tray_menu.h"

#include <QAction>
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

QAction* addChoice(QMenu& menu, const QString& title, const char* name, int tag,
                   const std::function<void(int)>& change) {
  // The check column gives the choices their indentation under the heading.
  QAction* action =
      addItem(menu, title, name, tag,
              change ? std::function<void()>([change, tag] { change(tag); }) : nullptr);
  action->setCheckable(true);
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
  addChoice(*menu, "Reflect macOS", "changeNightShift", 0, actions.changeNightShift);
  addChoice(*menu, "Always On", "changeNightShift", 1, actions.changeNightShift);
  addChoice(*menu, "Always Off", "changeNightShift", 2, actions.changeNightShift);
  menu->addSeparator();
  addHeading(*menu, "Glass Opacity");
  for (int option : opacityOptions) {
    addChoice(*menu, QString::number(option) + "%", "changeOpacity", option, actions.changeOpacity);
  }
  menu->addSeparator();
  QAction* quit = addItem(*menu, "Quit Tessel", "quit", 0, actions.quit);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  return menu;
}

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

int menuActionTag(const QAction& action) {
  return action.data().toInt();
}

}  // namespace tessel
