#include <QApplication>
#include <QWindow>
#include <utility>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_panel.h"
#include "windows/tray_icon.h"

namespace tessel {
namespace {

bool isPress(const MouseEvent& event) {
  return event.type == MouseEventType::leftDown || event.type == MouseEventType::rightDown;
}

}  // namespace

// What the program's own windows hear.
void ShelfController::handleLocalMouse(const MouseEvent& event) {
  if (isPress(event)) tray_->forgetHostMenu();
  QWidget* preview = previewWindow_.data();
  if (preview && event.window && event.window == preview->windowHandle()) {
    state_.clearOutsidePress();
    return;
  }
  // Our menus are never outside the shelf: a choice in one, and the press
  // that dismisses it (the menu holds the pointer, so that press comes to it
  // wherever it lands).
  if (event.window && event.window->type() == Qt::Popup) {
    if (isPress(event)) popupPressTime_ = event.time;
    state_.clearOutsidePress();
    return;
  }
  handleMouse(event, event.globalPosition);
}

// What other programs' windows hear.
void ShelfController::handleGlobalMouse(const MouseEvent& event) {
  // The press that dismisses one of our menus, heard here as well: before
  // the menu has seen it (it is still open), or after (same time). And the
  // next press while a tray host's menu is open, which is the host's.
  if (isPress(event) &&
      (QApplication::activePopupWidget() || (event.time != 0 && event.time == popupPressTime_) ||
       tray_->takeHostMenuPress())) {
    state_.clearOutsidePress();
    return;
  }
  handleMouse(event, event.globalPosition);
}

void ShelfController::handleMouse(const MouseEvent& event, const QPointF& point) {
  if (!state_.mouseClosesShelf(event, point, isOutsideShelf(point))) return;
  if (tray_->placeUnknown()) {
    iconClickTimer_.start();
  } else {
    toggle();
  }
}

// A click on the tray icon opens its menu and leaves the shelf open.
bool ShelfController::isOutsideShelf(const QPointF& point) const {
  return !QRectF(panel_->geometry()).contains(point) && !tray_->contains(point);
}

// The icon was clicked, or its menu opened: the click seen outside the shelf
// was this one, and closes nothing.
void ShelfController::trayIconUsed() {
  state_.clearOutsidePress();
  iconClickTimer_.stop();
}

void ShelfController::iconClickWaitOver() {
  if (state_.watchesClicks()) toggle();
}

}  // namespace tessel
