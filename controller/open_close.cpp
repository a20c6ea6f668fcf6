#include "controller/shelf_controller.h"
#include "panel_view/shelf_panel.h"
#include "platform/window_system.h"

namespace tessel {

void ShelfController::updateShortcuts() {
  const OpenCloseState::Keys keys = state_.keys();
  shortcuts_.update(keys.quit, keys.escape, keys.cancelDrag);
  // Where other programs' clicks are not seen, one is caught in the same
  // state that lets Escape close the shelf.
  windowSystem_.watchOutsideClicks(state_.heldOpenAndIdle());
}

void ShelfController::toggle() {
  dragCloseTimer_.stop();
  iconClickTimer_.stop();
  state_.toggle();
  position(true, false);
}

// A file drag over the panel (true on every movement) or its end.
void ShelfController::fileDragChanged(bool dragging) {
  dragCloseTimer_.stop();
  switch (state_.fileDrag(dragging)) {
    case OpenCloseState::DragStep::nothing:
      break;
    case OpenCloseState::DragStep::slideOpen:
      position(true, false);
      break;
    case OpenCloseState::DragStep::slideOpenForDrop:
      position(true, true);
      break;
    case OpenCloseState::DragStep::scheduleClose:
      dragCloseTimer_.start();
      break;
  }
}

void ShelfController::dragCloseDue() {
  if (!state_.dragOpen()) return;
  // A button held over the panel may be a drag about to come back.
  const PointerState pointer = windowSystem_.pointer();
  const bool heldOverPanel =
      pointer.anyButtonDown && QRectF(panel_->geometry()).contains(pointer.position);
  switch (state_.dragCloseDue(heldOverPanel)) {
    case OpenCloseState::DelayedClose::nothing:
      break;
    case OpenCloseState::DelayedClose::again:
      dragCloseTimer_.start();
      break;
    case OpenCloseState::DelayedClose::close:
      position(true, false);
      break;
  }
}

// Escape.
void ShelfController::collapseShelf() {
  if (state_.heldOpenAndIdle()) toggle();
}

}  // namespace tessel
