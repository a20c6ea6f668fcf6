#include <algorithm>

#include "controller/shelf_controller.h"
#include "look/palettes.h"
#include "windows/tray_menu.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "desktop/desktop_settings.h"

namespace tessel {
namespace {

const QString kNightShiftKey = QStringLiteral("ShelfNightShift");
const QString kOpacityKey = QStringLiteral("ShelfOpacityPercent");
constexpr qint64 kDefaultOpacity = 75;

}  // namespace

std::optional<ShelfNightShift> shelfNightShiftFromRawValue(qint64 rawValue) {
  switch (rawValue) {
    case 0:
      return ShelfNightShift::followDesktop;
    case 1:
      return ShelfNightShift::alwaysOn;
    case 2:
      return ShelfNightShift::alwaysOff;
    default:
      return std::nullopt;
  }
}

// Lenient: no stored value can make start-up fail. What is read but not
// offered is replaced in memory only and stays stored until the user picks.
void ShelfController::readPreferences() {
  nightShift_ = shelfNightShiftFromRawValue(settings_.wholeNumber(kNightShiftKey).value_or(0))
                    .value_or(ShelfNightShift::followDesktop);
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

void ShelfController::changeNightShift(int tag) {
  const std::optional<ShelfNightShift> mode = shelfNightShiftFromRawValue(tag);
  if (!mode) return;
  nightShift_ = *mode;
  settings_.setInteger(kNightShiftKey, tag);
  applyAppearancePreferences();
}

void ShelfController::changeOpacity(int tag) {
  if (std::find(opacityOptions_.begin(), opacityOptions_.end(), tag) == opacityOptions_.end()) {
    return;
  }
  opacityPercent_ = tag;
  settings_.setInteger(kOpacityKey, tag);
  applyAppearancePreferences();
}

void ShelfController::applyAppearancePreferences() {
  shelf_->setGlassOpacity(static_cast<qreal>(opacityPercent_) / 100.0);
  // Only the panel is forced; the preview and About windows keep the
  // desktop's look.
  switch (nightShift_) {
    case ShelfNightShift::alwaysOn:
      panel_->setPalette(darkShelfPalette());
      break;
    case ShelfNightShift::alwaysOff:
      panel_->setPalette(lightShelfPalette());
      break;
    case ShelfNightShift::followDesktop:
      // The desktop's stated preference wins over a palette that ignores it.
      if (desktop_) {
        panel_->setPalette(desktop_->colorScheme() == ColorScheme::dark ? darkShelfPalette()
                                                                        : lightShelfPalette());
      } else {
        panel_->setPalette(QPalette());
      }
      break;
  }
  if (trayMenu_)
    applyCheckMarks(*trayMenu_, static_cast<int>(nightShift_), static_cast<int>(opacityPercent_));
  emit appearanceChanged();
}

}  // namespace tessel
