#pragma once

// The shelf's fixed colours: the glass, the card's border, the divider and
// the tab. Light or dark is decided by the caller from its own palette.

#include <QColor>
#include <utility>

namespace tessel {

// One fixed blue for the drop highlight: the palette's highlight colour is
// grey or green under some desktop themes, and a drop must read as one.
inline const QColor kDropBlue{0, 122, 255};

// The glass stack at opacity o: the whole stack is o opaque (there is no
// per-widget alpha in Qt, so painters multiply by it), the blur is switched
// off at full opacity, and the tint lies over it.
struct GlassLook {
  qreal stackAlpha = 0.75;
  bool glassHidden = false;
  QColor tint;
};

GlassLook glassLook(qreal opacity, bool dark);

QColor dividerColor(bool dark);

struct CardBorder {
  qreal width = 1.3;
  QColor color;
};

CardBorder cardBorder(bool highlighted);

// The tab's gradient, from its top to its bottom.
std::pair<QColor, QColor> tabGradient(bool dark, bool highlighted, qreal glassOpacity);

QColor tabOutlineColor();
QColor tabChevronColor(bool dark);

}  // namespace tessel
