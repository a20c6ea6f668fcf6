#include <QRect>
#include <QScreen>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "platform/x11/qt_xcb.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window_system.h"

namespace tessel::x11 {
namespace {

std::vector<uint32_t> rootCardinals(xcb_connection_t* c, xcb_window_t root, const char* name) {
  const xcb_atom_t atom = internAtom(c, name);
  if (atom == XCB_ATOM_NONE) return {};
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, false, root, atom, XCB_ATOM_CARDINAL, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

QRect rectAt(const std::vector<uint32_t>& values, size_t index) {
  if (values.size() < 4 * (index + 1)) return {};
  const uint32_t* v = values.data() + 4 * index;
  return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
}

}  // namespace

// Qt gives a screen the desktop's work area only while it is the only
// screen; with two monitors the other's bars count for nothing. The work
// area is read here: per monitor where the window manager says so
// (_GTK_WORKAREAS_Dn: xfwm4, mutter, marco), else the desktop's one
// rectangle (_NET_WORKAREA), within the screen.
QRect WindowSystem::workArea(const QScreen& screen) {
  xcb_connection_t* c = qtXcbConnection();
  const QRect geometry = screen.geometry();
  // Device pixels are the X server's; with a scale the arithmetic is Qt's.
  if (!c || screen.devicePixelRatio() != 1.0) return screen.availableGeometry();
  const xcb_screen_t* first = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!first) return screen.availableGeometry();
  const xcb_window_t root = first->root;
  const std::vector<uint32_t> current = rootCardinals(c, root, "_NET_CURRENT_DESKTOP");
  const size_t desktop = current.empty() ? 0 : current[0];

  const std::vector<uint32_t> perMonitor =
      rootCardinals(c, root, ("_GTK_WORKAREAS_D" + std::to_string(desktop)).c_str());
  QRect best;
  for (size_t i = 0; i < perMonitor.size() / 4; ++i) {
    const QRect area = rectAt(perMonitor, i) & geometry;
    if (area.width() * area.height() > best.width() * best.height()) best = area;
  }
  if (best.isEmpty()) best = rectAt(rootCardinals(c, root, "_NET_WORKAREA"), desktop) & geometry;
  return best.isEmpty() ? screen.availableGeometry() : best;
}

}  // namespace tessel::x11
