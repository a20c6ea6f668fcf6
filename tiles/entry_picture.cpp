/*
 * Paints one of two held images: a thumbnail wins whenever it is set, and the icon stays behind it
 * as the fallback.
 */
#include "tiles/entry_picture.h"

#include <QPainter>

namespace tessel {

EntryPicture::EntryPicture(QIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {}

QPixmap EntryPicture::current() const {
  if (!thumbnail_.isNull()) return thumbnail_;
  return icon_.pixmap(size(), devicePixelRatioF());
}

void EntryPicture::setThumbnail(QPixmap thumbnail) {
  thumbnail_ = std::move(thumbnail);
  update();
}

void EntryPicture::setIcon(QIcon icon) {
  icon_ = std::move(icon);
  // A thumbnail hides the icon, so the change needs no repaint.
  if (thumbnail_.isNull()) update();
}

void EntryPicture::reset(QIcon icon) {
  icon_ = std::move(icon);
  thumbnail_ = QPixmap();
  update();
}

void EntryPicture::paintEvent(QPaintEvent*) {
  const QPixmap pixmap = current();
  if (pixmap.isNull()) return;
  // Fitting uses logical units: 128 × 128 pixels at ratio 2 count as 64 × 64, and a 64 × 61 widget
  // shows them at 61 × 61, 1.5 from the left.
  const QSizeF fit = pixmap.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

}  // namespace tessel
