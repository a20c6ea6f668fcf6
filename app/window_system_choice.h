#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tessel {

class WindowSystem;

// Chooses Qt's platform before the application object exists: natively on
// a Wayland compositor that offers the layer shell, through XWayland on any
// other Wayland session (an edge panel, global keys and the drag protocols
// need one or the other), Qt's own choice elsewhere; QT_QPA_PLATFORM set by
// the user stands. With `verbose`, prints the choice and its reason once.
// None when Qt can start; otherwise why not, in the program's words (no
// layer shell and no X server beside the compositor), and the program ends
// with kCannotShowStatus.
std::optional<std::string> chooseQtPlatform(bool verbose);

// The exit status when there is no way to show the shelf on this display.
inline constexpr int kCannotShowStatus = 3;

// The window system Qt runs on, chosen once: the layer shell's on Qt's
// Wayland platform when the compositor offers it, X11 on Qt's xcb
// platform, the one that declines everything on any other (offscreen, or
// a Wayland compositor without the layer shell). Needs the application
// object.
std::unique_ptr<WindowSystem> makeWindowSystem();

}  // namespace tessel
