#pragma once

// The panel's placement and its slide, as pure arithmetic. Frames are in
// Qt's global coordinates, in logical pixels.

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace tessel {

inline constexpr qreal kClosedPanelWidth = 26;    // tab width + 6
inline constexpr qreal kClosedPanelHeight = 124;  // tab height + 24
inline constexpr qreal kRevealFullWidth = 172;    // one column
inline constexpr double kSlideInterval = 1.0 / 120.0;
inline constexpr double kDropSlideDuration = 0.24;
inline constexpr double kSlideDuration = 0.38;

// Where the panel goes: its right edge on the right edge of the work area
// (QScreen::availableGeometry: the screen's, unless a panel along the right
// edge takes part of it; a window manager moves a window that lies under a
// panel's strut), centred on the work area's height.
QRectF panelFrame(const QRectF& screenGeometry, const QRectF& availableGeometry,
                  const QSizeF& size);

// Which screen the panel stands on, by the screens' geometries: the primary
// one when no screen lies to its right (none begins at or beyond its right
// edge), otherwise the one whose right edge is furthest right, the desktop's
// outer edge; of two such, the one nearest the primary's middle height. -1
// without screens.
int edgeScreen(const std::vector<QRect>& screens, int primary);

// The room the shelf may take on a screen: the work area's width, and the
// smaller of 80 % of the screen's height and the work area's height.
QSizeF availableSize(const QRectF& screenGeometry, const QRectF& availableGeometry);
inline constexpr QSizeF kAvailableSizeWithoutScreen{800, 560};

// Cubic ease-out for a drop (fast start), smoother-step otherwise.
double easedProgress(double t, bool forDrop);

// How far the card shows for a panel width: 0 at the closed width, 1 from
// one column on.
double revealForWidth(qreal width);

// One slide from where the panel stood to its target.
struct Slide {
  QRectF start;
  QRectF target;
  double duration = kSlideDuration;
  bool forDrop = false;
  bool open = false;
  std::optional<double> startTime;  // set by the first tick
};

struct SlideStep {
  QRectF frame;
  double reveal = 0;                  // follows the width, applied before the frame
  std::optional<double> finalReveal;  // set on the last tick: 1 open, 0 closed
};

// One tick at `now` (seconds of a monotonic clock). The first tick fixes the
// start time, so it always has t = 0.
SlideStep tick(Slide& slide, double now);

}  // namespace tessel
