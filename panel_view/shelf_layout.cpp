/*
 * Turns entry counts and sizes into the shelf's geometry, with no state kept between calls.
 * shelfMetrics() settles columns, scrolling and list width, the same quantities that shelfFrames()
 * takes to place the parts. tileOrigin() and tileWindow() number the tiles alike, row by row, so
 * an index range from one can be placed by the other. The remaining functions derive the fade, the
 * arrows, the tab's shape and the gradient's line.
 */
#include "panel_view/shelf_layout.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace tessel {

QString countText(std::size_t entries, int pending) {
  if (pending > 0) return QStringLiteral("Copying…");
  return QString::number(static_cast<qulonglong>(entries)) +
         (entries == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

ShelfMetrics shelfMetrics(std::size_t entries, int pending, const QSizeF& availableSize) {
  ShelfMetrics m;
  m.countText = countText(entries, pending);
  m.columns = (entries >= 2 && availableSize.width() >= kTwoColumnWidth) ? 2 : 1;
  const std::size_t columns = static_cast<std::size_t>(m.columns);
  // Rounds up, so 5 entries in 2 columns take 3 rows; an empty shelf still counts one row, which
  // leaves room for its label.
  m.rows = static_cast<int>(std::max<std::size_t>(1, (entries + columns - 1) / columns));
  m.listHeight = m.rows * kRowHeight;
  qreal height = kVerticalAllowance + m.listHeight;
  // Decided before the arrow's band is added: 3 rows need 106 + 312 = 418, so 400 of room means
  // scrolling, and the 436 with the band is cut to 400.
  m.needsVerticalScroll = height > availableSize.height();
  if (m.needsVerticalScroll) height += kArrowHeight;
  m.idealHeight = std::min(height, availableSize.height());
  m.idealWidth = m.columns * kColumnWidth + kPanelInsets;
  // One column gives 172 - 24 = 148, a tile's width; two give 302, one pitch plus a tile.
  m.listWidth = m.idealWidth - 24;
  return m;
}

QPointF tileOrigin(std::size_t index, int columns) {
  const std::size_t n = static_cast<std::size_t>(std::max(1, columns));
  const std::size_t column = index % n;
  const std::size_t row = index / n;
  // Columns are mirrored: with two, index 0 lies at (154, 0), index 1 at (0, 0) and index 2 at
  // (154, 104).
  return {static_cast<qreal>(n - 1 - column) * kColumnWidth, static_cast<qreal>(row) * kRowHeight};
}

TileWindow tileWindow(std::size_t entries, int columns, qreal offset, qreal viewportHeight,
                      int marginRows) {
  const std::size_t n = static_cast<std::size_t>(std::max(1, columns));
  const std::size_t rows = (entries + n - 1) / n;
  if (rows == 0) return {};
  const std::size_t margin = static_cast<std::size_t>(std::max(0, marginRows));
  // A viewport touches at most this many rows, when its top cuts one.
  const std::size_t touched =
      static_cast<std::size_t>(std::ceil(std::max(qreal(0), viewportHeight) / kRowHeight)) + 1;
  const std::size_t span = touched + 2 * margin;
  // The offset is raised to 0 before the cast, since a negative value has no defined unsigned
  // conversion; an offset past the end stays on the last row.
  const std::size_t firstVisible =
      std::min(rows - 1, static_cast<std::size_t>(std::max(qreal(0), offset) / kRowHeight));
  std::size_t first = firstVisible > margin ? firstVisible - margin : 0;
  if (rows > span) {
    // With 20 rows, a viewport of 300 and a margin of 1, the span is 6; at offset 1800 the first
    // row would be 16 and is pulled back to 14, so 6 rows remain.
    first = std::min(first, rows - span);
  } else {
    first = 0;
  }
  const std::size_t last = std::min(rows, first + span);
  // The last row may be partly filled, so the end is capped at the entry count.
  return {first * n, std::min(entries, last * n)};
}

ShelfFrames shelfFrames(const QSizeF& viewSize, bool needsVerticalScroll, qreal listWidth) {
  const qreal w = viewSize.width();
  const qreal h = viewSize.height();
  // The 18 is 5 on the left and 13 on the right. Below one column's width the card stops shrinking
  // and extends to the left, as its right margin is fixed.
  const qreal cardW = std::max(w - 18, kColumnWidth);
  const qreal cardH = std::max(h - 12, qreal(0));
  const QRectF cardBounds(0, 0, cardW, cardH);

  ShelfFrames f;
  // 6 from the view's top and bottom; a view too low for both keeps the
  // margin below.
  f.card = QRectF(w - 13 - cardW, h - 6 - cardH, cardW, cardH);
  f.background = cardBounds;
  f.glass = cardBounds;
  f.tint = cardBounds;
  f.emblem = QRectF(14, 19, 34, 34);
  f.title = QRectF((cardW - 58) * 0.5, 16, 58, 22);
  f.close = QRectF(cardW - 35, 14, 24, 24);
  f.count = QRectF((cardW - 58) * 0.5, 38, 58, 17);
  f.headerDivider = QRectF(16, f.count.bottom() + 18, cardW - 32, 1);

  // The list runs from the header down to the lower arrow's band, which ends
  // kListBottomInset above the card's bottom; in a card too low for that the
  // list is empty, at that bottom.
  const qreal arrowBand = needsVerticalScroll ? kArrowHeight : 0;
  const qreal listBottom = cardH - kListBottomInset - arrowBand;
  const qreal listTop = std::min(kHeaderHeight, listBottom);
  f.scroll = QRectF(cardW - 3 - listWidth, listTop, listWidth, listBottom - listTop);
  // The upper arrow is centred between the divider and the list's top.
  f.scrollUp =
      QRectF((cardW - 42) * 0.5, (f.headerDivider.bottom() + kHeaderHeight - kArrowHeight) * 0.5,
             42, kArrowHeight);
  f.scrollDown =
      QRectF((cardW - 42) * 0.5, cardH - kListBottomInset - kArrowHeight, 42, kArrowHeight);
  f.tab = QRectF(w - kTabSize.width(), (h - kTabSize.height()) * 0.5, kTabSize.width(),
                 kTabSize.height());
  return f;
}

QRectF countFrame(const ShelfFrames& f, qreal textWidth) {
  if (textWidth <= f.count.width()) return f.count;
  constexpr qreal kGapAfterEmblem = 2;
  const qreal left = f.emblem.right() + kGapAfterEmblem;
  const qreal right = f.card.width() - f.emblem.left();
  const qreal width = std::min(textWidth, right - left);
  // In a card 154 wide the text may run from 50 to 140. A width of 70 centred on 77 would start at
  // 42, so it moves to 50. The width's cap above keeps the clamp's bounds in order.
  const qreal x = std::clamp(f.count.center().x() - width * 0.5, left, right - width);
  return {x, f.count.y(), width, f.count.height()};
}

Reveal reveal(qreal progress) {
  Reveal r;
  r.cardHidden = progress <= 0;
  r.tabHidden = progress >= kTabFadeEnd;
  r.tabAlpha = std::max(qreal(0), 1 - progress / kTabFadeEnd);
  return r;
}

ScrollArrows scrollArrows(bool needsVerticalScroll, const QRectF& visible,
                          const QRectF& listBounds) {
  ScrollArrows a;
  if (!needsVerticalScroll || !(visible.height() > 0)) return a;
  // One pixel of slack at either end keeps a fractional scroll position from showing an arrow with
  // nothing left to reach.
  a.up = visible.top() > 1;
  a.down = visible.bottom() < listBounds.bottom() - 1;
  return a;
}

QPainterPath tabOutline(const QSizeF& size) {
  const qreal w = size.width();
  const qreal h = size.height();
  QPainterPath path;
  path.moveTo(w, 0);
  // The second control point shares x = 2 with the end point, so the curve runs into the straight
  // left side without a corner.
  path.cubicTo(w - 1, 14, 2, 10, 2, 23);
  path.lineTo(2, h - 23);
  path.cubicTo(2, h - 10, w - 1, h - 14, w, h);
  path.closeSubpath();
  return path;
}

Chevron tabChevron(const QSizeF& size) {
  // One right of the middle, because the outline's left side is at 2: for a width of 20 the centre
  // between 2 and 20 is 11.
  const qreal x = size.width() * 0.5 + 1;
  const qreal y = size.height() * 0.5;
  return {{x + 2, y - 4}, {x - 2, y}, {x + 2, y + 4}};
}

QLineF gradientLine(const QRectF& bounds, qreal degrees) {
  const qreal radians = qDegreesToRadians(degrees);
  const QPointF direction(std::cos(radians), std::sin(radians));
  // Half the extent of the bounds projected on the direction: for 200 by 100 it is 100 at 0
  // degrees and 50 at 90.
  const qreal half =
      (std::abs(direction.x()) * bounds.width() + std::abs(direction.y()) * bounds.height()) * 0.5;
  const QPointF c = bounds.center();
  return {c - direction * half, c + direction * half};
}

}  // namespace tessel
