// The panel's shape on X11: Qt's mask sets only the bounding shape, so the
// input shape is set to the same region as well.
//
// A window whose input shape was never set takes input over its whole
// rectangle, and the server tells nobody when that grows with the window.
// Drag sources that keep a picture of the windows on screen (Chromium reads
// each window's shapes once, then follows ShapeNotify events) would go on
// seeing the tab's old input rectangle after the card opened under a drag,
// send the drag's leave, and never drop. Setting the input shape on every
// change sends them the event.

#include <QRegion>
#include <QWidget>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "platform/x11/qt_xcb.h"
#include "platform/x11/x11_window_system.h"

namespace tessel::x11 {

void WindowSystem::setPanelShape(QWidget& window, const QRegion& shape) {
  tessel::WindowSystem::setPanelShape(window, shape);
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return;
  const QRegion drawn = shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape;
  const qreal ratio = window.devicePixelRatioF();
  std::vector<xcb_rectangle_t> rects;
  for (const QRect& r : drawn) {
    const QRect px(
        QPoint(qRound(r.x() * ratio), qRound(r.y() * ratio)),
        QPoint(qRound((r.right() + 1) * ratio) - 1, qRound((r.bottom() + 1) * ratio) - 1));
    rects.push_back({static_cast<int16_t>(px.x()), static_cast<int16_t>(px.y()),
                     static_cast<uint16_t>(px.width()), static_cast<uint16_t>(px.height())});
  }
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                       static_cast<xcb_window_t>(window.winId()), 0, 0,
                       static_cast<uint32_t>(rects.size()), rects.data());
  xcb_flush(c);
}

}  // namespace tessel::x11
