#include "panel_view/tab_view.h"

#include <QEnterEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include "look/look.h"
#include "panel_view/shape_region.h"
#include "look/shelf_colors.h"
#include "panel_view/shelf_layout.h"

namespace tessel {
namespace {

constexpr qreal kOutlineWidth = 0.8;
constexpr qreal kChevronWidth = 1.2;
// Down and to the right: from the top left corner to the bottom right.
constexpr qreal kGradientAngle = 70;

}  // namespace

TabView::TabView(QWidget* parent) : QAbstractButton(parent) {
  // The shelf never takes the keyboard; the first click acts.
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QStringLiteral("Open Tessel shelf"));
  resize(kSize);
  setMask(outlineRegion(size()));  // before the first resize event, which waits for a show
}

void TabView::setGlassOpacity(qreal opacity) {
  glassOpacity_ = opacity;
  update();
}

void TabView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  update();
}

void TabView::setAlpha(qreal alpha) {
  alpha_ = alpha;
  // Transparent widgets are skipped when Qt looks for the widget under the
  // pointer, so the click reaches whatever lies beneath the tab.
  setAttribute(Qt::WA_TransparentForMouseEvents, alpha_ <= kTabHitAlpha);
  update();
}

void TabView::setBackdrop(const QColor& backdrop) {
  backdrop_ = backdrop;
  update();
}

QPainterPath TabView::outline() const {
  return tabOutline(QSizeF(size()));
}

bool TabView::hitTest(const QPointF& point) const {
  return !isHidden() && alpha_ > kTabHitAlpha && outline().contains(point);
}

QRegion TabView::outlineRegion(const QSize& size) const {
  if (size != regionSize_) {
    regionSize_ = size;
    region_ = pathRegion(tabOutline(QSizeF(size)), kOutlineWidth * 0.5);
  }
  return region_;
}

void TabView::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  emit entered();
}

bool TabView::hitButton(const QPoint& pos) const {
  // A press is caught by the pixel mask; its release must lie in the outline.
  return hitTest(QPointF(pos) + QPointF(0.5, 0.5));
}

void TabView::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // Presses outside the outline then go to the widget beneath, or, through
  // the window's shape, to the window beneath.
  setMask(outlineRegion(size()));
}

void TabView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QAbstractButton::changeEvent(event);
}

void TabView::paintEvent(QPaintEvent*) {
  const bool dark = usesDarkAppearance(palette());
  const QSizeF bounds(size());
  const QPainterPath path = tabOutline(bounds);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  const auto [start, end] = tabGradient(dark, highlighted_, glassOpacity_);
  const QLineF line = gradientLine(path.boundingRect(), kGradientAngle);
  QLinearGradient gradient(line.p1(), line.p2());
  gradient.setColorAt(0, start);
  gradient.setColorAt(1, end);
  if (backdrop_.isValid()) {
    // Every pixel of the mask, whole: its edge pixels are the tab's colour.
    painter.fillRect(rect(), backdrop_);
    painter.setOpacity(alpha_);
    painter.fillRect(rect(), gradient);
  } else {
    painter.setOpacity(alpha_);
    painter.fillPath(path, gradient);
  }

  painter.strokePath(path, QPen(tabOutlineColor(), kOutlineWidth));

  const Chevron chevron = tabChevron(bounds);
  const QPointF points[] = {chevron.top, chevron.tip, chevron.bottom};
  painter.setPen(
      QPen(tabChevronColor(dark), kChevronWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(points, 3);
}

}  // namespace tessel
