#pragma once

// Pure geometry shared by the views. Frames are worked out with the origin at
// the bottom left and y upwards; Qt puts the origin at the top left, and the
// conversion happens here and nowhere else.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace tessel {

// `rect` given bottom-up inside a parent `parentHeight` tall, as Qt's top-down
// rectangle (and back again: the conversion is its own inverse).
inline QRectF flipped(const QRectF& rect, qreal parentHeight) {
  return QRectF(rect.x(), parentHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

inline QPointF flipped(const QPointF& point, qreal parentHeight) {
  return QPointF(point.x(), parentHeight - point.y());
}

inline QPainterPath flipped(const QPainterPath& path, qreal parentHeight) {
  return QTransform(1, 0, 0, -1, 0, parentHeight).map(path);
}

}  // namespace tessel
