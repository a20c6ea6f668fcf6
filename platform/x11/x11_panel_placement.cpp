#include "platform/x11/x11_panel_placement.h"

#include <QEvent>
#include <QTimer>
#include <xcb/xcb.h>

#include "platform/x11/qt_xcb.h"

namespace tessel::x11 {
namespace {

// Enough for a manager that changes a window once as it maps it; a manager
// that never gives in is not asked for ever.
constexpr int kRequestsPerFrame = 3;

}  // namespace

void PanelPlacement::place(QWidget& window, const QRect& frame) {
  if (window_ != &window) {
    if (window_) window_->removeEventFilter(this);
    window_ = &window;
    window.installEventFilter(this);
  }
  wanted_ = frame;
  requestsLeft_ = kRequestsPerFrame;
  window.setGeometry(frame);
}

bool PanelPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      // Looked at once the events of this round are in: the manager's
      // answer to an older request may still be on its way.
      if (!insisting_ && window_->isVisible() && window_->geometry() != wanted_) {
        insisting_ = true;
        QTimer::singleShot(0, this, &PanelPlacement::insist);
      }
      break;
    default:
      break;
  }
  return false;
}

void PanelPlacement::insist() {
  insisting_ = false;
  if (!window_ || !window_->isVisible() || window_->geometry() == wanted_) return;
  if (requestsLeft_ <= 0) return;
  --requestsLeft_;
  // A manager that changed the frame has managed the window by now: the
  // border it gave it (awesome's rules give every window one) is asked
  // away with the frame.
  clearBorder();
  // Qt skips a request for the frame it believes the window has; the
  // manager's frame is what it believes now, so this one goes out.
  window_->setGeometry(wanted_);
}

void PanelPlacement::clearBorder() {
  xcb_connection_t* c = qtXcbConnection();
  if (!c || !window_) return;
  const auto w = static_cast<xcb_window_t>(window_->winId());
  const uint32_t none = 0;
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_BORDER_WIDTH, &none);
  xcb_flush(c);
}

}  // namespace tessel::x11
