#include <QGuiApplication>
#include <QScreen>
#include <vector>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_view.h"
#include "platform/window_system.h"

namespace tessel {

QScreen* ShelfController::currentScreen() const {
  if (screen_) return screen_;
  return QGuiApplication::primaryScreen();
}

QScreen* ShelfController::edgeOfTheDesktop() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<QRect> geometries;
  geometries.reserve(size_t(screens.size()));
  for (const QScreen* screen : screens) geometries.push_back(screen->geometry());
  const int index = edgeScreen(geometries, int(screens.indexOf(QGuiApplication::primaryScreen())));
  return index < 0 ? nullptr : screens[index];
}

void ShelfController::render() {
  QScreen* screen = currentScreen();
  const QSizeF room = screen ? availableSize(screen->geometry(), windowSystem_.workArea(*screen))
                             : kAvailableSizeWithoutScreen;
  shelf_->showEntries(entries_, static_cast<int>(transfers_.pending()), room);
  emit rendered(entries_, transfers_.pending());
}

void ShelfController::renderAndRefit() {
  const QSizeF before(shelf_->idealWidth(), shelf_->idealHeight());
  render();
  // A panel sent again to the frame it is sliding to would start its slide
  // over: parts of a listing that come every few milliseconds would hold
  // the opening card back until the last.
  if (QSizeF(shelf_->idealWidth(), shelf_->idealHeight()) != before) position(true, false);
}

}  // namespace tessel
