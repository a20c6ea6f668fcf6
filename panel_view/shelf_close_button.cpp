/*
 * Draws a flat symbol button from a cached pixmap: applyColor() renders the glyph in the muted
 * colour, at construction and again on a palette change, and painting only centres the result,
 * dimmed while the button is pressed.
 */
#include "panel_view/shelf_close_button.h"

#include <QEvent>
#include <QPainter>

#include "look/look.h"

namespace tessel {
namespace {

constexpr qreal kSymbolSize = 10;

}  // namespace

ShelfCloseButton::ShelfCloseButton(Glyph glyph, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
  setFocusPolicy(Qt::NoFocus);
  setToolTip(toolTip);
  setAccessibleName(toolTip);
  applyColor();
}

QSize ShelfCloseButton::sizeHint() const {
  return {24, 24};
}

void ShelfCloseButton::applyColor() {
  const std::optional<QPixmap> glyph =
      symbol(glyph_, kSymbolSize, QFont::DemiBold, devicePixelRatioF());
  image_ = glyph ? tinted(*glyph, textColor(TextColor::mutedInk, palette())) : QPixmap();
  update();
}

void ShelfCloseButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyColor();
  QAbstractButton::changeEvent(event);
}

void ShelfCloseButton::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  if (isDown()) painter.setOpacity(0.6);
  // The size in logical pixels, as the painter's coordinates are: in a 24 by 24 button a symbol of
  // size 10 starts at (7, 7).
  const QSizeF glyph = image_.deviceIndependentSize();
  const QPointF origin((width() - glyph.width()) * 0.5, (height() - glyph.height()) * 0.5);
  painter.drawPixmap(origin, image_);
}

}  // namespace tessel
