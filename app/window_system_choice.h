#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tessel {

class WindowSystem;
namespace gnome {
class ShellExtension;
}

// Chooses Qt's platform before the application object exists: natively on
// a Wayland compositor that offers the layer shell or under GNOME Shell with
// Tessel's extension, through XWayland on any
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
// a Wayland compositor without the layer shell); GNOME Shell's with its
// extension, which must then outlive it, when the choice was made for it.
// Needs the application object.
std::unique_ptr<WindowSystem> makeWindowSystem(gnome::ShellExtension* extension = nullptr);

// Whether the desktop is GNOME (XDG_CURRENT_DESKTOP), and the words that
// say how to turn on Tessel's Shell extension there.
bool desktopIsGnome();
// Whether Tessel's Shell extension ran when chooseQtPlatform() asked (on
// GNOME only).
bool shellExtensionRunning();
std::string shellExtensionHint();
std::string shellExtensionEnableCommand();

}  // namespace tessel
