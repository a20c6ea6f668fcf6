/*
 * Paints the card's fill and border as separate widgets that only decorate. Setters store a value
 * and schedule a repaint, and the paint handlers read the stored values later, so several changes
 * in a row are safe in any order.
 */
#include "panel_view/card_layers.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tessel {
namespace {

void makeDecoration(QWidget* widget) {
  // Mouse events pass through to what lies beneath; without this a layer covering the card would
  // swallow its clicks.
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  widget->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

FillLayer::FillLayer(qreal cornerRadius, QWidget* parent) : QWidget(parent), radius_(cornerRadius) {
  makeDecoration(this);
}

void FillLayer::setColor(const QColor& color) {
  color_ = color;
  update();
}

void FillLayer::setOpacity(qreal opacity) {
  opacity_ = opacity;
  update();
}

void FillLayer::setFillsBounds(bool fills) {
  fillsBounds_ = fills;
  update();
}

void FillLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Clamped only here, so opacity() still returns the value that was set.
  painter.setOpacity(std::clamp(opacity_, 0.0, 1.0));
  if (radius_ <= 0 || fillsBounds_) {
    painter.fillRect(rect(), color_);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

BorderLayer::BorderLayer(qreal cornerRadius, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius) {
  makeDecoration(this);
}

void BorderLayer::setBorder(qreal width, const QColor& color) {
  width_ = width;
  color_ = color;
  update();
}

void BorderLayer::paintEvent(QPaintEvent*) {
  // A QPen of width 0 draws a one-pixel cosmetic line, so no border has to mean no drawing.
  if (width_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color_, width_));
  painter.setBrush(Qt::NoBrush);
  // A layer's border lies inside its bounds, its corner following the card's.
  const qreal half = width_ * 0.5;
  const QRectF inside = QRectF(rect()).adjusted(half, half, -half, -half);
  // The pen is centred on its path, hence the half-width inset. With width 2.2 and radius 23 the
  // path's radius is 21.9, and the stroke's outer edge comes back to 23.
  const qreal radius = std::max(qreal(0), radius_ - half);
  painter.drawRoundedRect(inside, radius, radius);
}

}  // namespace tessel
