#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <string>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

#include "platform/x11/qt_xcb.h"
#include "platform/x11/x11_all_desktops.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window_system.h"

namespace tessel::x11 {
namespace {

constexpr uint32_t kInputHint = 1;  // WM_HINTS flags bit for the input field

std::vector<uint32_t> readCardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                    xcb_atom_t type) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, false, w, property, type, 0, 1024), nullptr));
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

void writeCardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                    const std::vector<uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 32, values.size(),
                      values.data());
}

// The name the window manager gives itself (_NET_SUPPORTING_WM_CHECK's
// window's _NET_WM_NAME), empty without one.
std::string windowManagerName(xcb_connection_t* c, xcb_window_t root) {
  const std::vector<uint32_t> check =
      readCardinals(c, root, internAtom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  if (check.empty()) return {};
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c,
                             xcb_get_property(c, false, check[0], internAtom(c, "_NET_WM_NAME"),
                                              internAtom(c, "UTF8_STRING"), 0, 64),
                             nullptr));
  if (!reply || reply->format != 8) return {};
  const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(text, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

// xfwm4 keeps at least a title bar's height (29 px) of every window it
// moves on the screen, so a closed panel that moves back to the edge would
// stop 3 px short. It leaves only desktops and docks where they ask to be;
// a dock without a strut takes no room, is never focused and stays above
// ordinary windows.
xcb_atom_t panelWindowType(xcb_connection_t* c, const std::string& manager) {
  if (manager == "Xfwm4") {
    return internAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
  }
  return internAtom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t w) {
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
  return geometry ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

void WindowSystem::applyPanelHints(QWidget& window) {
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return;
  const auto w = static_cast<xcb_window_t>(window.winId());  // makes the native window
  const std::string manager = windowManagerName(c, rootOf(c, w));
  const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
  const std::vector<xcb_atom_t> wanted = {internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                          internAtom(c, "_NET_WM_STATE_SKIP_PAGER"),
                                          internAtom(c, "_NET_WM_STATE_ABOVE")};
  // Qt merges its own states into what it finds when it maps the window.
  std::vector<uint32_t> states = readCardinals(c, w, state, XCB_ATOM_ATOM);
  for (xcb_atom_t a : wanted) {
    if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
  }
  writeCardinals(c, w, state, XCB_ATOM_ATOM, states);

  const xcb_atom_t desktop = internAtom(c, "_NET_WM_DESKTOP");
  writeCardinals(c, w, desktop, XCB_ATOM_CARDINAL, {kAllDesktops});
  writeCardinals(c, w, internAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                 {panelWindowType(c, manager)});

  // WM_HINTS: nine 32-bit fields, flags first, input second.
  std::vector<uint32_t> hints = readCardinals(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
  hints.resize(9, 0);
  hints[0] |= kInputHint;
  hints[1] = 0;
  writeCardinals(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);

  // awesome counts a window that speaks WM_TAKE_FOCUS as one to focus, and
  // moves the focus off the program that has it when the panel maps; it is
  // not offered there. (i3, without it, would set the focus on the panel at
  // a click: with it, i3 only asks, and Qt declines.)
  if (manager == "awesome") {
    const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS");
    std::vector<uint32_t> offered = readCardinals(c, w, protocols, XCB_ATOM_ATOM);
    std::erase(offered, internAtom(c, "WM_TAKE_FOCUS"));
    writeCardinals(c, w, protocols, XCB_ATOM_ATOM, offered);
  }

  if (window.isVisible()) {
    constexpr uint32_t add = 1;
    sendToWindowManager(c, w, state, {add, wanted[0], wanted[1], 1});
    sendToWindowManager(c, w, state, {add, wanted[2], 0, 1});
    sendToWindowManager(c, w, desktop, {kAllDesktops, 1});
  }
  xcb_flush(c);
  // Some window managers put the window on one desktop when they map it.
  AllDesktopsKeeper::keep(window);
}

void WindowSystem::bringToFront(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return;
  // A minimised window is unmapped, and Qt asks for its activation only once
  // it is mapped again. The window manager's own activation (EWMH) restores
  // it where it was and raises it: openbox, xfwm4, fluxbox, icewm and
  // metacity all do.
  const auto w = static_cast<xcb_window_t>(window.winId());
  // Source 1: an application's own request; no timestamp, no active window.
  sendToWindowManager(c, w, internAtom(c, "_NET_ACTIVE_WINDOW"), {1, XCB_CURRENT_TIME, 0});
  xcb_flush(c);
}

bool WindowSystem::nativeWindowLost(const QWidget& window) {
  xcb_connection_t* c = qtXcbConnection();
  if (!c || !window.testAttribute(Qt::WA_WState_Created)) return false;
  const auto w = static_cast<xcb_window_t>(window.internalWinId());
  if (w == 0) return false;
  // A round trip: the window's attributes, or BadWindow once it is gone.
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error));
  const bool lost = !reply && error && error->error_code == XCB_WINDOW;
  std::free(error);
  return lost;
}

void WindowSystem::setBlurBehind(QWidget& window, const QRegion& region) {
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return;
  const auto w = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t blur = internAtom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
  if (blur == XCB_ATOM_NONE) return;
  if (region.isEmpty()) {
    // An empty property would mean "blur all of it".
    xcb_delete_property(c, w, blur);
  } else {
    const qreal ratio = window.devicePixelRatioF();
    std::vector<uint32_t> rects;
    for (const QRect& r : region) {
      const QRect px(
          QPoint(qRound(r.x() * ratio), qRound(r.y() * ratio)),
          QPoint(qRound((r.right() + 1) * ratio) - 1, qRound((r.bottom() + 1) * ratio) - 1));
      rects.insert(rects.end(), {uint32_t(px.x()), uint32_t(px.y()), uint32_t(px.width()),
                                 uint32_t(px.height())});
    }
    writeCardinals(c, w, blur, XCB_ATOM_CARDINAL, rects);
  }
  xcb_flush(c);
}

}  // namespace tessel::x11
