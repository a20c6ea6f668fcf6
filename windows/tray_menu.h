#pragma once

#include <QMenu>
#include <vector>

#include "desktop/settings.h"

class QActionGroup;

namespace tessel {

// The tray icon's menu: About, Toggle Shelf, the appearance ("Night Shift")
// and the glass opacity as two exclusive choices, and Quit. Each choice
// carries its value as its action's data and reports it with its signal.
// Built once; afterwards only its check marks change.
class TrayMenu : public QMenu {
  Q_OBJECT

 public:
  explicit TrayMenu(const std::vector<int>& opacityOptions, QWidget* parent = nullptr);

  // Ticks the appearance and the opacity in use; an opacity that is not
  // offered ticks none of its group.
  void showChoices(Appearance appearance, int opacityPercent);

 signals:
  void aboutRequested();
  void toggleRequested();
  void appearanceChosen(Appearance appearance);
  void opacityChosen(int percent);
  void quitRequested();

 private:
  QActionGroup* appearances_;
  QActionGroup* opacities_;
};

}  // namespace tessel
