#include <algorithm>

#include "controller/shelf_controller.h"
#include "look/palettes.h"
#include "windows/tray_icon.h"
#include "windows/tray_menu.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "desktop/desktop_settings.h"

namespace tessel {
namespace {

const QString kAppearanceKey = QStringLiteral("ShelfNightShift");
const QString kOpacityKey = QStringLiteral("ShelfOpacityPercent");
constexpr qint64 kDefaultOpacity = 75;

}  // namespace

// Lenient: no stored value can make start-up fail. What is read but not
// offered is replaced in memory only and stays stored until the user picks.
void ShelfController::readPreferences() {
  appearance_ = appearanceFromStored(settings_.wholeNumber(kAppearanceKey).value_or(0))
                    .value_or(Appearance::followDesktop);
  opacityPercent_ = settings_.wholeNumber(kOpacityKey).value_or(kDefaultOpacity);
}

void ShelfController::bringOpacityIntoRange() {
  if (opacityPercent_ == 25) {
    // 25 % was once offered; its nearest successor is written back.
    opacityPercent_ = 50;
    settings_.setInteger(kOpacityKey, 50);
    return;
  }
  if (std::find(opacityOptions_.begin(), opacityOptions_.end(), opacityPercent_) ==
      opacityOptions_.end()) {
    opacityPercent_ = kDefaultOpacity;
  }
}

void ShelfController::setAppearance(Appearance appearance) {
  appearance_ = appearance;
  settings_.setInteger(kAppearanceKey, storedValue(appearance));
  applyAppearancePreferences();
}

void ShelfController::setGlassOpacity(int percent) {
  if (std::find(opacityOptions_.begin(), opacityOptions_.end(), percent) == opacityOptions_.end()) {
    return;
  }
  opacityPercent_ = percent;
  settings_.setInteger(kOpacityKey, percent);
  applyAppearancePreferences();
}

void ShelfController::applyAppearancePreferences() {
  shelf_->setGlassOpacity(static_cast<qreal>(opacityPercent_) / 100.0);
  // Only the panel is forced; the preview and About windows keep the
  // desktop's look.
  switch (appearance_) {
    case Appearance::dark:
      panel_->setPalette(darkShelfPalette());
      break;
    case Appearance::light:
      panel_->setPalette(lightShelfPalette());
      break;
    case Appearance::followDesktop:
      // The desktop's stated preference wins over a palette that ignores it.
      if (desktop_) {
        panel_->setPalette(desktop_->colorScheme() == ColorScheme::dark ? darkShelfPalette()
                                                                        : lightShelfPalette());
      } else {
        panel_->setPalette(QPalette());
      }
      break;
  }
  tray_->menu().showChoices(appearance_, static_cast<int>(opacityPercent_));
  emit appearanceChanged();
}

}  // namespace tessel
