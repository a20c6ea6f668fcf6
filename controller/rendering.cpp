#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_view.h"
#include "platform/window_system.h"
#include "tiles/entry_view.h"
#include "transfer/shelf_export.h"

namespace tessel {

QScreen* ShelfController::currentScreen() const {
  if (screen_) return screen_;
  return QGuiApplication::primaryScreen();
}

void ShelfController::render() {
  QScreen* screen = currentScreen();
  const QSizeF room = screen ? availableSize(screen->geometry(), screen->availableGeometry())
                             : kAvailableSizeWithoutScreen;
  QPointer<ShelfController> controller(this);
  shelf_->update(entries_, static_cast<int>(transfers_.pending()), room,
                 [controller](EntryView& tile) {
                   if (controller) controller->configureTile(tile);
                 });
  emit rendered();
}

// A new tile's four callbacks and its drag-out transports. Each callback
// holds the controller weakly and a copy of the entry as it was when the
// tile was made; a tile is only ever reused for the same entry, so that
// copy stays right.
void ShelfController::configureTile(EntryView& tile) {
  const ShelfEntry entry = tile.entry();
  QPointer<ShelfController> controller(this);
  tile.preview = [controller, entry] {
    if (controller) controller->showPreview(entry);
  };
  tile.remove = [controller, entry] {
    if (controller) controller->remove(entry, false);
  };
  tile.dragChanged = [controller](bool dragging) {
    if (!controller) return;
    controller->state_.setDraggingOut(dragging);
    controller->updateShortcuts();
  };
  tile.makeExport = [controller, entry]() -> std::shared_ptr<ShelfExport> {
    return controller ? controller->makeExport(entry) : nullptr;
  };
  tile.dragTransports = dragTransports_;
  tile.fileOffer = windowSystem_.fileDragOffer();
  tile.prepareMenu = [system = &windowSystem_](QMenu& menu) { system->prepareMenu(menu); };
}

}  // namespace tessel
