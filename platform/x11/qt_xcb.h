#pragma once

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace tessel {

// The xcb connection Qt draws our windows on; none when Qt does not run on
// X11, or before the application object exists.
inline xcb_connection_t* qtXcbConnection() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace tessel
