#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "controller/app_delegate.h"
#include "panel_view/shelf_view.h"
#include "tiles/entry_view.h"
#include "tiles/shelf_export.h"

namespace tessel {

QScreen* AppDelegate::currentScreen() const {
  if (screen_) return screen_;
  return QGuiApplication::primaryScreen();
}

void AppDelegate::render() {
  QScreen* screen = currentScreen();
  const QSizeF room = screen ? availableSize(screen->geometry(), screen->availableGeometry())
                             : kAvailableSizeWithoutScreen;
  QPointer<AppDelegate> controller(this);
  shelf_->update(entries_, static_cast<int>(pending_), room, [controller](EntryView& tile) {
    if (controller) controller->configureTile(tile);
  });
  emit rendered();
}

// A new tile's four callbacks. Each holds the controller weakly and a copy
// of the entry as it was when the tile was made; a tile is only ever reused
// for the same entry, so that copy stays right.
void AppDelegate::configureTile(EntryView& tile) {
  const ShelfEntry entry = tile.entry();
  QPointer<AppDelegate> controller(this);
  tile.preview = [controller, entry] {
    if (controller) controller->showPreview(entry);
  };
  tile.remove = [controller, entry] {
    if (controller) controller->remove(entry, false);
  };
  tile.dragChanged = [controller](bool dragging) {
    if (!controller) return;
    controller->outsidePress_.reset();
    controller->draggingOut_ = dragging;
    controller->updateShortcuts();
  };
  tile.makeExport = [controller, entry]() -> std::shared_ptr<ShelfExport> {
    return controller ? controller->makeExport(entry) : nullptr;
  };
}

}  // namespace tessel
