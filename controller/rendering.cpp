#include <QGuiApplication>
#include <QScreen>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_view.h"
#include "platform/window_system.h"

namespace tessel {

QScreen* ShelfController::currentScreen() const {
  if (screen_) return screen_;
  return QGuiApplication::primaryScreen();
}

void ShelfController::render() {
  QScreen* screen = currentScreen();
  const QSizeF room = screen ? availableSize(screen->geometry(), screen->availableGeometry())
                             : kAvailableSizeWithoutScreen;
  shelf_->update(entries_, static_cast<int>(transfers_.pending()), room);
  emit rendered();
}

// A tile being dragged out holds Escape and the outside clicks off.
void ShelfController::dragOutChanged(bool dragging) {
  state_.setDraggingOut(dragging);
  updateShortcuts();
}

// What offers the stored file on a drag-out is the window system's, so that
// each receiver is offered its own types.
FileDragOffer* ShelfController::fileDragOffer() const {
  return windowSystem_.fileDragOffer();
}

void ShelfController::prepareMenu(QMenu& menu) {
  windowSystem_.prepareMenu(menu);
}

}  // namespace tessel
