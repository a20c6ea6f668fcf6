/*
 * Computes where the panel stands and how it slides, without touching a window. Screen choice,
 * size limit and frame are plain functions of rectangles. tick() turns the clock into eased
 * progress and then into a frame and reveal; its only state is the start time kept in the caller's
 * Slide.
 */
#include "controller/slide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessel {

QRectF panelFrame(const QRectF& screenGeometry, const QRectF& availableGeometry,
                  const QSizeF& size) {
  // A work area that is not on this screen says nothing about it.
  QRectF area = availableGeometry.intersected(screenGeometry);
  if (area.isEmpty()) area = screenGeometry;
  const qreal x = area.right() - size.width();
  const qreal y = area.center().y() - size.height() / 2;
  return {x, y, size.width(), size.height()};
}

int edgeScreen(const std::vector<QRect>& screens, int primary) {
  if (screens.empty()) return -1;
  if (primary < 0 || primary >= int(screens.size())) primary = 0;
  const QRect& home = screens[size_t(primary)];
  // QRect::right() is left + width - 1: a 1920 wide screen at 0 ends at 1919, so a neighbour
  // starting at 1920 counts as beyond.
  const bool beyond = std::any_of(screens.begin(), screens.end(),
                                  [&](const QRect& s) { return s.left() > home.right(); });
  if (!beyond) return primary;
  int best = primary;
  auto distance = [&](const QRect& s) { return std::abs(s.center().y() - home.center().y()); };
  for (int i = 0; i < int(screens.size()); ++i) {
    const QRect& s = screens[size_t(i)];
    const QRect& b = screens[size_t(best)];
    if (s.right() > b.right() || (s.right() == b.right() && distance(s) < distance(b))) best = i;
  }
  return best;
}

QSizeF availableSize(const QRectF& screenGeometry, const QRectF& availableGeometry) {
  return {availableGeometry.width(),
          std::min(0.8 * screenGeometry.height(), availableGeometry.height())};
}

double easedProgress(double t, bool forDrop) {
  if (forDrop) {
    const double u = 1 - t;
    // Halfway through, a drop has covered 1 - 0.125 = 0.875 of the way; the other curve is at 0.5.
    return 1 - u * u * u;
  }
  return ((6 * t - 15) * t + 10) * t * t * t;
}

double revealForWidth(qreal width) {
  const double r = (width - kClosedPanelWidth) / (kRevealFullWidth - kClosedPanelWidth);
  // std::clamp would let a NaN through.
  if (std::isnan(r)) return 0;
  return std::clamp(r, 0.0, 1.0);
}

SlideStep tick(Slide& slide, double now) {
  if (!slide.startTime) slide.startTime = now;
  // A zero duration gives 0/0 on the first tick and so ends the slide at once.
  double t = (now - *slide.startTime) / slide.duration;
  // Not below 1 also catches a NaN.
  if (!(t < 1)) t = 1;
  const double p = easedProgress(t, slide.forDrop);
  const QRectF& a = slide.start;
  const QRectF& b = slide.target;
  const qreal w = a.width() + (b.width() - a.width()) * p;
  const qreal h = a.height() + (b.height() - a.height()) * p;
  // x and width share one progress, so a right edge common to start and target stays put.
  const qreal x = a.x() + (b.x() - a.x()) * p;
  const qreal y = a.y() + (b.y() - a.y()) * p;
  SlideStep step{QRectF(x, y, w, h), revealForWidth(w), std::nullopt};
  if (t == 1) step.finalReveal = slide.open ? 1.0 : 0.0;
  return step;
}

}  // namespace tessel
