/*
 * Asks the X server, over Qt's connection, where the pointer is and whether the left, middle or
 * right button is down, and falls back on Qt's cursor position without a connection or a reply.
 */
#include <QCursor>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include "platform/x11/qt_xcb.h"
#include "platform/x11/x11_window_system.h"
#include "platform/x11/xcb_util.h"

namespace tessel::x11 {

PointerState WindowSystem::pointer() {
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return {QCursor::pos(), QGuiApplication::mouseButtons() != Qt::NoButton};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb::Reply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr));
  if (!reply) return {QCursor::pos(), false};
  constexpr uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
  // X reports device pixels; Qt's global coordinates are device-independent.
  const qreal ratio = qApp->devicePixelRatio();
  // At a ratio of 2, root position (3000, 1500) becomes (1500, 750).
  return {QPointF(reply->root_x, reply->root_y) / ratio, (reply->mask & buttons) != 0};
}

}  // namespace tessel::x11
