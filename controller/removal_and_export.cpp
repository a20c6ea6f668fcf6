#include <algorithm>
#include <cstdio>

#include "controller/shelf_controller.h"
#include "platform/dispatch.h"
#include "platform/window_system.h"
#include "transfer/shelf_export.h"

namespace tessel {

void ShelfController::remove(const ShelfEntry& entry) {
  removeItem(entry, false);
}

// By the user (completedExport false), or after a drag-out, which is never
// refused: the receiver has its copy, so the item goes.
void ShelfController::removeItem(const ShelfEntry& entry, bool completedExport) {
  if (!completedExport && state_.quitting()) return;
  if (!transfers_.beginRemoval(entry.container())) return;

  worker_.post([controller = QPointer<ShelfController>(this), storage = storage_, entry] {
    const Status removed = storage.remove(entry);
    RemovalReport report{entry,
                         removed ? std::nullopt : std::optional<PlatformError>(removed.error())};
    postToMain([controller, report = std::move(report)] { reportRemoval(controller, report); });
  });
}

void ShelfController::reportRemoval(QPointer<ShelfController> controller, RemovalReport report) {
  if (!controller) return;
  ShelfController& self = *controller;
  const std::filesystem::path& container = report.entry.container();
  self.transfers_.finishRemoval(container);
  if (report.error) {
    // The entry stays on the shelf; nothing changed that needs drawing.
    self.showAlert(QStringLiteral("Tessel couldn’t remove this item."),
                   QString::fromStdString(report.error->description));
  } else {
    if (auto at = self.entries_.find(report.entry.containerBytes())) self.entries_.erase(*at);
    self.render();
    self.position(true, false);
  }
  self.finishQuittingIfReady();
}

std::shared_ptr<ShelfExport> ShelfController::makeExport(const ShelfEntry& entry) {
  if (state_.quitting()) return nullptr;
  const QPointer<ShelfController> controller(this);
  return std::make_shared<ShelfExport>(
      storage_, entry, [controller, entry] { return controller && controller->beginExport(entry); },
      [controller, entry](std::optional<PlatformError> error) {
        if (controller) controller->finishExport(entry, error);
      });
}

bool ShelfController::beginExport(const ShelfEntry& entry) {
  if (state_.quitting()) return false;
  // The item may have left the shelf since its drag began.
  if (!entries_.find(entry.containerBytes())) return false;
  // Not while it is being removed, and not twice at once.
  return transfers_.beginExport(entry.container());
}

void ShelfController::finishExport(const ShelfEntry& entry,
                                   const std::optional<PlatformError>& error) {
  transfers_.finishExport(entry.container());
  if (error) {
    // The item stays on the shelf and in the store.
    showAlert(QStringLiteral("Tessel couldn’t transfer this item."),
              QString::fromStdString(error->description));
  } else {
    removeItem(entry, true);
  }
  finishQuittingIfReady();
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

// The drag went on without the portal; its receivers still have the file's
// URI. Nothing to tell the user, who lost nothing.
void ShelfController::fileTransferFailed(const PlatformError& error) {
  if (!verbose_) return;
  std::fprintf(stderr, "tessel: no file transfer for sandboxed programs: %s (%s)\n",
               error.description.c_str(), error.code.message().c_str());
}

void ShelfController::prepareMenu(QMenu& menu) {
  windowSystem_.prepareMenu(menu);
}

}  // namespace tessel
