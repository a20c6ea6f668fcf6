#include <algorithm>

#include "controller/app_delegate.h"

namespace tessel {
namespace {

const QString kNightShiftKey = QStringLiteral("ShelfNightShift");
const QString kOpacityKey = QStringLiteral("ShelfOpacityPercent");
constexpr qint64 kDefaultOpacity = 75;

}  // namespace

std::optional<ShelfNightShift> shelfNightShiftFromRawValue(qint64 rawValue) {
  switch (rawValue) {
    case 0: return ShelfNightShift::reflectMacOS;
    case 1: return ShelfNightShift::alwaysOn;
    case 2: return ShelfNightShift::alwaysOff;
    default: return std::nullopt;
  }
}

// Lenient: no stored value can make start-up fail. What is read but not
// offered is replaced in memory only and stays stored until the user picks.
void AppDelegate::readPreferences() {
  nightShift_ = shelfNightShiftFromRawValue(settings_.wholeNumber(kNightShiftKey).value_or(0))
                    .value_or(ShelfNightShift::reflectMacOS);
  opacityPercent_ = settings_.wholeNumber(kOpacityKey).value_or(kDefaultOpacity);
}

void AppDelegate::bringOpacityIntoRange() {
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

void AppDelegate::changeNightShift(int tag) {
  const std::optional<ShelfNightShift> mode = shelfNightShiftFromRawValue(tag);
  if (!mode) return;
  nightShift_ = *mode;
  settings_.setInteger(kNightShiftKey, tag);
  applyAppearancePreferences();
}

void AppDelegate::changeOpacity(int tag) {
  if (std::find(opacityOptions_.begin(), opacityOptions_.end(), tag) == opacityOptions_.end()) {
    return;
  }
  opacityPercent_ = tag;
  settings_.setInteger(kOpacityKey, tag);
  applyAppearancePreferences();
}

// The panel's glass and palette and the menu's check marks follow once the
// views are wired in; until then whoever draws listens to the signal.
void AppDelegate::applyAppearancePreferences() { emit appearanceChanged(); }

}  // namespace tessel
