#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

#include "look/look.h"

// The symbols are drawn in a unit square (origin top left) and scaled to the
// requested size; every glyph is a stroked outline with round ends.

namespace tessel {
namespace {

QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  auto it = points.begin();
  path.moveTo(*it);
  for (++it; it != points.end(); ++it) path.lineTo(*it);
  return path;
}

// Three stacked square layers seen from above at an angle: the top layer as a
// whole rhombus, the two below it as the lower edges that show under it.
QPainterPath layers() {
  QPainterPath path;
  path.addPolygon(QPolygonF({{0.5, 0.15}, {0.92, 0.35}, {0.5, 0.55}, {0.08, 0.35}, {0.5, 0.15}}));
  path.closeSubpath();
  path.addPath(polyline({{0.08, 0.5}, {0.5, 0.7}, {0.92, 0.5}}));
  path.addPath(polyline({{0.08, 0.65}, {0.5, 0.85}, {0.92, 0.65}}));
  return path;
}

QPainterPath outline(Glyph glyph) {
  switch (glyph) {
    case Glyph::shelf:
      return layers();
    case Glyph::close: {
      QPainterPath path = polyline({{0.22, 0.22}, {0.78, 0.78}});
      path.addPath(polyline({{0.78, 0.22}, {0.22, 0.78}}));
      return path;
    }
    case Glyph::up:
      return polyline({{0.18, 0.66}, {0.5, 0.34}, {0.82, 0.66}});
    case Glyph::down:
      return polyline({{0.18, 0.34}, {0.5, 0.66}, {0.82, 0.34}});
  }
  return {};
}

// Stroke width as a share of the glyph's size: from about 1/18 for thin to
// 1/7 for black, like the weights of a text face.
qreal strokeShare(QFont::Weight weight) {
  return 0.045 + static_cast<int>(weight) / 10000.0;
}

qreal primaryRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

std::optional<QPixmap> symbol(Glyph glyph, qreal size, QFont::Weight weight,
                              qreal devicePixelRatio) {
  if (!(size > 0)) return std::nullopt;
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : primaryRatio();
  const int pixels = static_cast<int>(std::ceil(size * ratio));
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  pixmap.setDevicePixelRatio(ratio);

  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size, size);  // in logical pixels; the pixmap's ratio maps to device pixels
  QPen pen(Qt::black, strokeShare(weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline(glyph));
  painter.end();
  return pixmap;
}

}  // namespace tessel
