#include <QGuiApplication>
#include <QScreen>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_view.h"

namespace tessel {

QScreen* ShelfController::currentScreen() const {
  if (screen_) return screen_;
  return QGuiApplication::primaryScreen();
}

void ShelfController::render() {
  QScreen* screen = currentScreen();
  const QSizeF room = screen ? availableSize(screen->geometry(), screen->availableGeometry())
                             : kAvailableSizeWithoutScreen;
  shelf_->showEntries(entries_, static_cast<int>(transfers_.pending()), room);
  emit rendered(entries_, transfers_.pending());
}

}  // namespace tessel
