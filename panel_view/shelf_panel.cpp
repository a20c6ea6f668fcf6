#include "panel_view/shelf_panel.h"

#include "panel_view/shelf_view.h"

namespace tessel {

ShelfPanel::ShelfPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      view_(new ShelfView(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  connect(view_, &ShelfView::shapeChanged, this, &ShelfPanel::applyShape);
}

void ShelfPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
  // On every resize: GTK drag sources cache a window's shape and refresh it
  // only when the shape is set again, so a window that merely grew under a
  // drag would lose the drop on its new part.
  applyShape();
}

void ShelfPanel::applyShape() {
  const QRegion shape = view_->shapeRegion();
  // An empty region would lift the mask and show the whole window.
  setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
}

}  // namespace tessel
