#pragma once

// The shelf's geometry as plain arithmetic, with no widgets: what an update
// of the entries decides, where every part of the view goes for a size, how
// the card and the tab fade while the panel slides, and the tab's outline.
// Frames are in Qt's logical pixels, each in its parent's coordinates (origin
// at the top left, y downwards); row 0 of the tile list is on top.

#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>

namespace tessel {

inline constexpr qreal kColumnWidth = 154;    // horizontal pitch of the tile columns
inline constexpr qreal kPanelInsets = 18;     // what the panel adds to its columns
inline constexpr qreal kRowHeight = 104;      // vertical pitch of rows; one arrow step
inline constexpr qreal kArrowHeight = 18;     // an arrow button; the lower arrow's band
inline constexpr qreal kHeaderHeight = 86;    // header band above the list area
inline constexpr qreal kListBottomInset = 8;  // card bottom to list area
inline constexpr qreal kTileWidth = kColumnWidth - 6;
inline constexpr qreal kSingleColumnWidth = kColumnWidth + kPanelInsets;            // 172
inline constexpr qreal kTwoColumnWidth = 2 * kColumnWidth + kPanelInsets;           // 326
inline constexpr qreal kVerticalAllowance = kHeaderHeight + kListBottomInset + 12;  // 106
inline constexpr qreal kInitialIdealHeight = 210;
inline constexpr QSizeF kTabSize{20, 100};
inline constexpr qreal kCardCornerRadius = 23;
// Where the tab fades out completely as the shelf opens.
inline constexpr qreal kTabFadeEnd = 0.55;
// A tab at or below this alpha lets clicks through.
inline constexpr qreal kTabHitAlpha = 0.15;
// The empty shelf's label, in the list.
inline constexpr QRectF kEmptyLabelFrame{0, 40, kTileWidth, 22};

// What one update of the shelf decides from the number of entries, the
// copies in flight and the room on the screen.
struct ShelfMetrics {
  QString countText;
  int columns = 1;
  int rows = 1;
  qreal listWidth = kTileWidth;
  qreal listHeight = kRowHeight;
  bool needsVerticalScroll = false;
  qreal idealWidth = kSingleColumnWidth;
  qreal idealHeight = kInitialIdealHeight;
};

// "Copying…" while copies are under way, else "0 items", "1 item", "12 items".
QString countText(std::size_t entries, int pending);

ShelfMetrics shelfMetrics(std::size_t entries, int pending, const QSizeF& availableSize);

// Top-left corner of the tile at `index` in the list, row 0 on top. With two
// columns the first of each row is on the right.
QPointF tileOrigin(std::size_t index, int columns);

// The entries that have tiles, as indices [begin, end): every row that a
// viewport `viewportHeight` high at scroll offset `offset` touches, and
// `marginRows` more above and below it. Near either end of the list the
// margin goes to the other side, so that scrolling keeps the number of tiles.
struct TileWindow {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const TileWindow&, const TileWindow&) = default;
};

TileWindow tileWindow(std::size_t entries, int columns, qreal offset, qreal viewportHeight,
                      int marginRows);

// Every frame of the view for a view size, each in its parent:
// card and tab in the view; background in the card; glass and tint in the
// background; the rest in the card.
struct ShelfFrames {
  QRectF card, background, glass, tint;
  QRectF emblem, title, close, count, headerDivider;
  QRectF scroll, scrollUp, scrollDown;
  QRectF tab;
};

// `listWidth` is the list's current width (0 before the first update).
ShelfFrames shelfFrames(const QSizeF& viewSize, bool needsVerticalScroll, qreal listWidth);

// The count label's frame in the card for a text `textWidth` wide:
// its slot under the title while the text fits there, else as wide as the
// text, centred under the title as far as the header allows between the
// emblem and the card's margin opposite it (never wider than that).
QRectF countFrame(const ShelfFrames& frames, qreal textWidth);

// How the card and the tab show at reveal progress p (0 closed, 1 open).
struct Reveal {
  bool cardHidden = true;
  bool tabHidden = false;
  qreal tabAlpha = 1;
};

Reveal reveal(qreal progress);

// Which scroll arrows show, from the visible part of the list and the list's
// bounds, both in the list's coordinates.
struct ScrollArrows {
  bool up = false;
  bool down = false;
};

ScrollArrows scrollArrows(bool needsVerticalScroll, const QRectF& visible,
                          const QRectF& listBounds);

// The tab's outline for its size: a straight right side and a left side
// rounded off towards the screen's interior.
QPainterPath tabOutline(const QSizeF& size);

// The tab's chevron: three points of an open "<" at its middle, top to bottom.
struct Chevron {
  QPointF top, tip, bottom;
};

Chevron tabChevron(const QSizeF& size);

// The line a linear gradient runs along when it fills `bounds` at `degrees`
// (clockwise from the positive x axis, as y runs downwards): through the
// centre, long enough that the two farthest corners get the pure end colours.
QLineF gradientLine(const QRectF& bounds, qreal degrees);

}  // namespace tessel
