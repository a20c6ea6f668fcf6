#include "platform/wayland/platform_choice.h"

namespace tessel {

bool isWaylandSession(const SessionFacts& facts) {
  return facts.sessionType == "wayland" || !facts.waylandDisplay.empty();
}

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
    return {"xcb", false, "Wayland session, built without native Wayland support: XWayland"};
  }
  if (!facts.layerShell) {
    return {"xcb", false, "Wayland session, the compositor could not be reached: XWayland"};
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
    return {"xcb", false, "Wayland session, the compositor offers no layer shell: XWayland"};
  }
  // Qt tries the platforms in turn: without its Wayland plugin (Debian's
  // qt6-wayland) the program still starts, through XWayland.
  return {"wayland;xcb", true,
          "Wayland session, the compositor offers zwlr_layer_shell_v1: native"};
}

}  // namespace tessel
