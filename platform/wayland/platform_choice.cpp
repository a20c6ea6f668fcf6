#include "platform/wayland/platform_choice.h"

namespace tessel {

bool isWaylandSession(const SessionFacts& facts) {
  return facts.sessionType == "wayland" || !facts.waylandDisplay.empty();
}

namespace {

// XWayland, or nothing at all when no X server is named: Qt alone would end
// with its own "no Qt platform plugin could be initialized".
PlatformChoice throughXWayland(const SessionFacts& facts, const std::string& why) {
  PlatformChoice choice{"xcb", false, "Wayland session, " + why + ": XWayland"};
  if (!facts.x11DisplayNamed) {
    choice.cannotRun = "cannot show the shelf: " + why +
                       ", and no X server runs beside it (DISPLAY is not set). Tessel needs a "
                       "compositor with the layer shell (zwlr_layer_shell_v1, as sway and KWin "
                       "offer) or XWayland";
  }
  return choice;
}

}  // namespace

bool mayUseShellExtension(const SessionFacts& facts) {
  return !facts.qtPlatform && isWaylandSession(facts) && facts.waylandBuilt &&
         facts.layerShell == false;
}

PlatformChoice choosePlatform(const SessionFacts& facts) {
  if (facts.qtPlatform) {
    // The user's word stands, whatever the session; only "wayland" (and its
    // variants such as "wayland-egl") makes the panel a layer surface.
    const bool wayland = facts.qtPlatform->rfind("wayland", 0) == 0;
    return {std::nullopt, wayland && facts.waylandBuilt && facts.layerShell.value_or(false),
            "QT_QPA_PLATFORM=" + *facts.qtPlatform + " is set: Qt's " + *facts.qtPlatform +
                " platform as asked"};
  }
  if (!isWaylandSession(facts)) return {std::nullopt, false, "not a Wayland session: X11"};
  if (!facts.waylandBuilt) {
    return throughXWayland(facts, "built without native Wayland support");
  }
  if (!facts.layerShell) {
    return throughXWayland(facts, "the compositor could not be reached");
  }
  if (!*facts.layerShell && facts.shellExtension.value_or(false)) {
    // The extension places the panel and hears clicks and keys for it;
    // without Qt's Wayland plugin, XWayland as before.
    return {"wayland;xcb", false, "Wayland session, GNOME Shell runs Tessel's extension: native",
            true};
  }
  if (!*facts.layerShell) {
    // GNOME's mutter, for one: no way to put a window at the screen's edge
    // and above the others, which XWayland still gives.
    return throughXWayland(facts, "the compositor offers no layer shell");
  }
  // Qt tries the platforms in turn: without its Wayland plugin (Debian's
  // qt6-wayland) the program still starts, through XWayland.
  return {"wayland;xcb", true,
          "Wayland session, the compositor offers zwlr_layer_shell_v1: native"};
}

}  // namespace tessel
