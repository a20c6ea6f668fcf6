#include "thumbnails/icon_view.h"

#include <QPainter>

namespace tessel {

IconView::IconView(QIcon icon, QSize size, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), size_(size) {
  setFixedSize(size);
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // QIcon::paint picks the pixmap for the painter's device pixel ratio.
  icon_.paint(&painter, rect(), Qt::AlignCenter);
}

}  // namespace tessel
