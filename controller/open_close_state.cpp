#include "controller/open_close_state.h"

#include <cmath>

namespace tessel {
namespace {

constexpr qreal kClickSlop = 4;  // logical pixels a press may move and still be a click

}  // namespace

void OpenCloseState::toggle() {
  outsidePress_.reset();
  pinned_ = !isOpen();
  dragOpen_ = false;
}

OpenCloseState::DragStep OpenCloseState::fileDrag(bool dragging) {
  if (!dragging) return dragOpen_ ? DragStep::scheduleClose : DragStep::nothing;
  outsidePress_.reset();
  if (dragOpen_) return DragStep::nothing;
  dragOpen_ = true;
  // A closed shelf slides open quickly; a held-open one does not move.
  return pinned_ ? DragStep::slideOpen : DragStep::slideOpenForDrop;
}

OpenCloseState::DelayedClose OpenCloseState::dragCloseDue(bool buttonHeldOverPanel) {
  if (!dragOpen_) return DelayedClose::nothing;
  if (buttonHeldOverPanel) return DelayedClose::again;
  dragOpen_ = false;
  return DelayedClose::close;
}

void OpenCloseState::dropAccepted() {
  pinned_ = true;
  dragOpen_ = false;
}

void OpenCloseState::setDraggingOut(bool draggingOut) {
  outsidePress_.reset();
  draggingOut_ = draggingOut;
}

void OpenCloseState::setPreviewOpen(bool open) {
  if (!open) outsidePress_.reset();
  previewOpen_ = open;
}

bool OpenCloseState::mouseClosesShelf(const MouseEvent& event, const QPointF& point, bool outside) {
  if (!watchesClicks()) {
    outsidePress_.reset();
    return false;
  }
  switch (event.type) {
    case MouseEventType::leftDown:
    case MouseEventType::rightDown:
      if (outside) {
        outsidePress_ = OutsidePress{event.buttonNumber, point};
      } else {
        outsidePress_.reset();
      }
      return false;
    case MouseEventType::leftUp:
    case MouseEventType::rightUp: {
      // A release of another button leaves the press recorded.
      if (!outsidePress_ || outsidePress_->button != event.buttonNumber) return false;
      const QPointF moved = point - outsidePress_->point;
      outsidePress_.reset();
      return outside && std::hypot(moved.x(), moved.y()) <= kClickSlop;
    }
    case MouseEventType::leftDragged:
    case MouseEventType::rightDragged:
      // Any movement with the button held cancels the outside click.
      outsidePress_.reset();
      return false;
  }
  return false;
}

}  // namespace tessel
