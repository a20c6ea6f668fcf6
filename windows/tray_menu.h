#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QAction;

namespace tessel {

// What the tray menu's items do; each is set by the controller.
struct TrayMenuActions {
  std::function<void()> showAbout;
  std::function<void()> toggleFromMenu;
  std::function<void(int tag)> changeNightShift;
  std::function<void(int tag)> changeOpacity;
  std::function<void()> quit;
};

// The menu is built once; afterwards only its check marks change.
std::unique_ptr<QMenu> buildTrayMenu(const std::vector<int>& opacityOptions,
                                     const TrayMenuActions& actions);

// Ticks the mode item whose tag is `nightShift` and the opacity item whose
// tag is `opacityPercent`; every other item is left alone.
void applyCheckMarks(QMenu& menu, int nightShift, int opacityPercent);

// The item's role, for tests and for the check marks: "showAbout",
// "toggleFromMenu", "changeNightShift", "changeOpacity", "quit" or empty.
QString menuActionName(const QAction& action);
int menuActionTag(const QAction& action);

}  // namespace tessel
