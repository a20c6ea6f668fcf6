#pragma once

#include <memory>

namespace tessel {

class WindowSystem;

// An edge panel, global keys and the drag protocols all need X11; on a
// Wayland session Qt is asked for XWayland. Call before the application
// object exists; a platform the user chose stays.
void preferX11();

// The window system Qt runs on, chosen once: X11 on Qt's xcb platform,
// the one that declines everything on any other (offscreen, or a session
// without X11). Needs the application object.
std::unique_ptr<WindowSystem> makeWindowSystem();

}  // namespace tessel
