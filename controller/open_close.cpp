#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_panel.h"
#include "platform/delayed_job.h"
#include "platform/window_system.h"

namespace tessel {
namespace {

constexpr std::chrono::milliseconds kDragCloseDelay{700};
constexpr qreal kClickSlop = 4;  // points a press may move and still be a click
// A tray that does not say where the icon is (StatusNotifierItem) hears of
// a click on it after the click itself, over D-Bus: an outside click waits
// this long for the icon to report it before it closes the shelf.
constexpr std::chrono::milliseconds kIconClickWait{250};

}  // namespace

// Both keys exist only while the shelf is open, and Escape only while
// closing by Escape is allowed: a root grab of Escape takes it from every
// other program.
void ShelfController::updateShortcuts() {
  const bool quitEnabled = isOpen() && !quitting_;
  const bool escapeEnabled =
      pinned_ && !dragOpen_ && !draggingOut_ && previewWindow_.isNull() && !quitting_;
  shortcuts_.update(quitEnabled, escapeEnabled);
}

void ShelfController::toggle() {
  outsidePress_.reset();
  if (closeJob_) closeJob_->cancel();
  if (outsideCloseJob_) outsideCloseJob_->cancel();
  // Toggling a drag-open shelf closes it.
  pinned_ = !isOpen();
  dragOpen_ = false;
  position(true, false);
}

void ShelfController::toggleFromMenu() {
  toggle();
}

// A file drag over the panel (true on every movement) or its end.
void ShelfController::fileDragChanged(bool dragging) {
  if (closeJob_) closeJob_->cancel();
  closeJob_.reset();
  if (dragging) {
    outsidePress_.reset();
    if (!dragOpen_) {
      dragOpen_ = true;
      // A closed shelf slides open quickly; a held-open one does not move.
      position(true, !pinned_);
    }
  } else if (dragOpen_) {
    scheduleDragClose();
  }
}

void ShelfController::scheduleDragClose() {
  QPointer<ShelfController> controller(this);
  closeJob_ = std::make_unique<DelayedJob>([controller] {
    if (!controller || !controller->dragOpen_) return;
    controller->closeJob_.reset();
    // A button held over the panel may be a drag about to come back.
    const PointerState pointer = controller->windowSystem_.pointer();
    if (pointer.anyButtonDown &&
        QRectF(controller->panel_->geometry()).contains(pointer.position)) {
      controller->scheduleDragClose();
      return;
    }
    controller->dragOpen_ = false;
    controller->position(true, false);
  });
  closeJob_->scheduleAfter(kDragCloseDelay);
}

void ShelfController::collapseShelf() {
  if (pinned_ && !dragOpen_ && !draggingOut_ && previewWindow_.isNull() && !quitting_) toggle();
}

void ShelfController::handleMouse(const MouseEvent& event, const QPointF& point) {
  if (!pinned_ || dragOpen_ || draggingOut_) {
    outsidePress_.reset();
    return;
  }
  switch (event.type) {
    case MouseEventType::leftDown:
    case MouseEventType::rightDown:
      if (isOutsideShelf(point)) {
        outsidePress_ = OutsidePress{event.buttonNumber, point};
      } else {
        outsidePress_.reset();
      }
      break;
    case MouseEventType::leftUp:
    case MouseEventType::rightUp: {
      if (!outsidePress_ || outsidePress_->button != event.buttonNumber) break;
      const QPointF pressed = outsidePress_->point;
      outsidePress_.reset();
      const QPointF moved = point - pressed;
      if (!isOutsideShelf(point) || std::hypot(moved.x(), moved.y()) > kClickSlop) break;
      if (!trayIconPlaceUnknown()) {
        toggle();
        break;
      }
      QPointer<ShelfController> controller(this);
      outsideCloseJob_ = std::make_unique<DelayedJob>([controller] {
        if (!controller) return;
        ShelfController& c = *controller;
        c.outsideCloseJob_.reset();
        if (c.pinned_ && !c.dragOpen_ && !c.draggingOut_) c.toggle();
      });
      outsideCloseJob_->scheduleAfter(kIconClickWait);
      break;
    }
    case MouseEventType::leftDragged:
    case MouseEventType::rightDragged:
      // Any movement with the button held cancels the outside click.
      outsidePress_.reset();
      break;
  }
}

bool ShelfController::isOutsideShelf(const QPointF& point) const {
  if (QRectF(panel_->geometry()).contains(point)) return false;
  if (!trayIcon_ || !trayIcon_->isVisible()) return true;
  // A click on the tray icon opens its menu and leaves the shelf open. Hosts that do not say where
  // the icon is (StatusNotifierItem) give an empty rectangle.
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
  outsidePress_.reset();
  if (outsideCloseJob_) outsideCloseJob_->cancel();
}

void ShelfController::windowWillClose(QWidget* window) {
  if (previewWindow_.isNull() || window != previewWindow_.data()) return;
  previewWindow_ = nullptr;
  updateShortcuts();
  outsidePress_.reset();
  // Closing the preview also closes a held-open shelf, unless a new preview
  // opened in between.
  QPointer<ShelfController> controller(this);
  QTimer::singleShot(0, this, [controller] {
    if (!controller) return;
    ShelfController& c = *controller;
    if (c.previewWindow_.isNull() && c.pinned_ && !c.dragOpen_ && !c.draggingOut_ && !c.quitting_) {
      c.toggle();
    }
  });
  window->deleteLater();
}

}  // namespace tessel
