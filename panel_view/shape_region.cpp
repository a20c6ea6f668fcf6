#include "panel_view/shape_region.h"

#include <algorithm>
#include <cmath>

namespace tessel {
namespace {

// One row of a region, [left, right) on pixel row y.
void addSpan(QRegion& region, qreal left, qreal right, int y) {
  const int l = static_cast<int>(std::floor(left));
  const int r = static_cast<int>(std::ceil(right));
  if (r > l) region += QRect(l, y, r - l, 1);
}

}  // namespace

QRegion roundedRectRegion(const QRectF& rect, qreal radius) {
  QRegion region;
  if (rect.isEmpty()) return region;
  radius = std::clamp(radius, qreal(0), std::min(rect.width(), rect.height()) * 0.5);
  const int first = static_cast<int>(std::floor(rect.top()));
  const int last = static_cast<int>(std::ceil(rect.bottom()));
  for (int y = first; y < last; ++y) {
    // The row's widest span lies where it comes closest to the middle band.
    const qreal top = std::max<qreal>(y, rect.top());
    const qreal bottom = std::min<qreal>(y + 1, rect.bottom());
    qreal into = 0;  // how far the row's nearest edge lies inside a corner
    if (bottom < rect.top() + radius)
      into = rect.top() + radius - bottom;
    else if (top > rect.bottom() - radius)
      into = top - (rect.bottom() - radius);
    const qreal inset = radius - std::sqrt(std::max(qreal(0), radius * radius - into * into));
    addSpan(region, rect.left() + inset, rect.right() - inset, y);
  }
  return region;
}

QRegion pathRegion(const QPainterPath& path, qreal margin) {
  QRegion region;
  const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
  if (bounds.isEmpty()) return region;
  const int first = static_cast<int>(std::floor(bounds.top()));
  const int last = static_cast<int>(std::ceil(bounds.bottom()));
  for (int y = first; y < last; ++y) {
    QPainterPath row;
    row.addRect(QRectF(bounds.left() - 1, y - margin, bounds.width() + 2, 1 + 2 * margin));
    const QRectF span = path.intersected(row).boundingRect();
    if (span.isEmpty()) continue;
    addSpan(region, span.left() - margin, span.right() + margin, y);
  }
  return region;
}

}  // namespace tessel
