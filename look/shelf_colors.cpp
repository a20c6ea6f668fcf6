/*
 * Computes the shelf's colours as pure functions of the appearance, the highlight and the glass
 * opacity. No state is kept, so a caller must ask again when one of those inputs changes. Alphas
 * taken from outside are clamped before they enter a gradient colour, while the stack's opacity is
 * handed on as given.
 */
#include "look/shelf_colors.h"

#include <algorithm>

namespace tessel {
namespace {

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

}  // namespace

GlassLook glassLook(qreal opacity, bool dark) {
  GlassLook look;
  look.stackAlpha = opacity;
  // The test is exact: at 0.99 the blur stays on under a tint of alpha 0.78, and only at 1 does
  // the tint turn opaque to replace it.
  look.glassHidden = opacity == 1;
  const qreal alpha = opacity == 1 ? 1.0 : 0.78;
  look.tint = dark ? QColor::fromRgbF(0.17f, 0.18f, 0.25f) : QColor::fromRgbF(0.75f, 0.75f, 0.87f);
  look.tint.setAlphaF(static_cast<float>(alpha));
  return look;
}

QColor dividerColor(bool dark) {
  return withAlpha(dark ? Qt::white : Qt::black, 0.18);
}

CardBorder cardBorder(bool highlighted) {
  if (highlighted) return {2.2, kDropBlue};
  return {1.3, withAlpha(Qt::white, 0.4)};
}

std::pair<QColor, QColor> tabGradient(bool dark, bool highlighted, qreal glassOpacity) {
  // The highlight wins over both other inputs, so a drop looks the same in either appearance and
  // at any glass opacity.
  if (highlighted) return {withAlpha(kDropBlue, 0.85), withAlpha(kDropBlue, 0.55)};
  const auto rgb = [glassOpacity](float r, float g, float b) {
    // The opacity is not clamped where it is stored; a colour cannot go past 1.
    return QColor::fromRgbF(r, g, b, static_cast<float>(std::clamp(glassOpacity, 0.0, 1.0)));
  };
  if (dark) return {rgb(0.29f, 0.30f, 0.39f), rgb(0.16f, 0.17f, 0.24f)};
  return {rgb(0.83f, 0.83f, 0.92f), rgb(0.68f, 0.69f, 0.80f)};
}

QColor tabOutlineColor() {
  return withAlpha(Qt::white, 0.3);
}

QColor tabChevronColor(bool dark) {
  return withAlpha(dark ? Qt::white : Qt::black, 0.75);
}

}  // namespace tessel
