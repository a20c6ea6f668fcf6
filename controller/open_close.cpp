#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QTimer>
#include <chrono>
#include <utility>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_panel.h"
#include "platform/window_system.h"

namespace tessel {
namespace {}  // namespace

void ShelfController::updateShortcuts() {
  const OpenCloseState::Keys keys = state_.keys();
  shortcuts_.update(keys.quit, keys.escape);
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

void ShelfController::toggleFromMenu() {
  toggle();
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

void ShelfController::collapseShelf() {
  if (state_.heldOpenAndIdle()) toggle();
}

namespace {

bool isPress(const MouseEvent& event) {
  return event.type == MouseEventType::leftDown || event.type == MouseEventType::rightDown;
}

}  // namespace

void ShelfController::handleLocalMouse(const MouseEvent& event) {
  if (isPress(event)) hostMenuOpen_ = false;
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

void ShelfController::handleGlobalMouse(const MouseEvent& event) {
  // The press that dismisses one of our menus, heard here as well: before
  // the menu has seen it (it is still open), or after (same time). And the
  // next press while a tray host's menu is open, which is the host's.
  if (isPress(event) &&
      (QApplication::activePopupWidget() || (event.time != 0 && event.time == popupPressTime_) ||
       std::exchange(hostMenuOpen_, false))) {
    state_.clearOutsidePress();
    return;
  }
  handleMouse(event, event.globalPosition);
}

void ShelfController::handleMouse(const MouseEvent& event, const QPointF& point) {
  if (!state_.mouseClosesShelf(event, point, isOutsideShelf(point))) return;
  if (!trayIconPlaceUnknown()) {
    toggle();
    return;
  }
  iconClickTimer_.start();
}

void ShelfController::iconClickWaitOver() {
  if (state_.watchesClicks()) toggle();
}

bool ShelfController::isOutsideShelf(const QPointF& point) const {
  if (QRectF(panel_->geometry()).contains(point)) return false;
  if (!trayIcon_ || !trayIcon_->isVisible()) return true;
  // A click on the tray icon opens its menu and leaves the shelf open.
  // Hosts that do not say where the icon is (StatusNotifierItem) give an
  // empty rectangle.
  const QRect icon = trayIcon_->geometry();
  if (icon.isEmpty()) return true;
  return !QRectF(icon).contains(point);
}

bool ShelfController::trayIconPlaceUnknown() const {
  return trayIcon_ && trayIcon_->isVisible() && trayIcon_->geometry().isEmpty() && trayAvailable_();
}

// The icon was clicked, or its menu opened: the click seen outside the shelf
// was this one, and closes nothing.
void ShelfController::trayIconUsed() {
  state_.clearOutsidePress();
  iconClickTimer_.stop();
}

// The menu opens: ours (a popup of our own), or a tray host's drawn from
// the items it has asked us for. Asking Qt whether a tray is there would
// ask the host over D-Bus, while the host waits for this answer.
void ShelfController::trayMenuAboutToShow() {
  trayIconUsed();
  hostMenuOpen_ =
      !poppingUpTrayMenu_ && trayIcon_ && trayIcon_->isVisible() && trayIcon_->geometry().isEmpty();
}

void ShelfController::windowWillClose(QWidget* window) {
  if (previewWindow_.isNull() || window != previewWindow_.data()) return;
  previewWindow_ = nullptr;
  state_.setPreviewOpen(false);
  updateShortcuts();
  // Closing the preview also closes a held-open shelf, unless a new preview
  // opened in between.
  QPointer<ShelfController> controller(this);
  QTimer::singleShot(0, this, [controller] {
    if (controller && controller->state_.heldOpenAndIdle()) controller->toggle();
  });
  window->deleteLater();
}

}  // namespace tessel
