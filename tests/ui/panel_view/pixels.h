#pragma once

// Rendering widgets into images with alpha, and what to compare them with.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace tessel {

// The widget and its children as they paint, with nothing behind them.
// render() puts the top left of what it paints at the offset, and of a
// masked widget it paints the mask only, so the offset is the mask's corner.
inline QImage rendered(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QRegion source(widget->rect());
  if (!widget->mask().isEmpty()) source &= widget->mask();
  widget->render(&image, source.boundingRect().topLeft(), source, QWidget::DrawChildren);
  return image;
}

// A palette with only the two roles that decide light or dark.
inline QPalette appearance(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(36, 36, 38) : QColor(246, 246, 246));
  palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
  return palette;
}

inline QColor srgb(double r, double g, double b, double a = 1) {
  return QColor::fromRgbF(r, g, b, a);
}

// `top` painted over `bottom` (source over), both unpremultiplied.
inline QColor over(const QColor& top, const QColor& bottom) {
  const double ta = top.alphaF(), ba = bottom.alphaF();
  const double a = ta + ba * (1 - ta);
  if (a == 0) return QColor(0, 0, 0, 0);
  const auto mix = [&](double t, double b) { return (t * ta + b * ba * (1 - ta)) / a; };
  return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                          mix(top.blueF(), bottom.blueF()), a);
}

inline std::string describe(const QColor& c) {
  return "rgba(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " +
         std::to_string(c.blue()) + ", " + std::to_string(c.alpha()) + ")";
}

// Each channel within `tolerance` levels of 255.
inline testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance) {
  const bool ok = std::abs(actual.red() - expected.red()) <= tolerance &&
                  std::abs(actual.green() - expected.green()) <= tolerance &&
                  std::abs(actual.blue() - expected.blue()) <= tolerance &&
                  std::abs(actual.alpha() - expected.alpha()) <= tolerance;
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << describe(actual) << " is not within " << tolerance << " of " << describe(expected);
}

}  // namespace tessel
