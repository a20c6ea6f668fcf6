#pragma once

// Window and widget shapes. A shape clips painting as well as input, so these
// regions take in every pixel an outline touches at all: antialiased edges
// stay whole, and hit testing is exact to within one pixel.

#include <QPainterPath>
#include <QRectF>
#include <QRegion>

namespace tessel {

// Every pixel the rounded rectangle `rect` touches.
QRegion roundedRectRegion(const QRectF& rect, qreal radius);

// Every pixel the filled `path` touches, grown by `margin` (half a stroke
// width) on each side. The path must be convex along each pixel row (one span
// a row), as the tab's outline is.
QRegion pathRegion(const QPainterPath& path, qreal margin);

}  // namespace tessel
