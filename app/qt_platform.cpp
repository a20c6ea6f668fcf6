#include "app/qt_platform.h"

#include <QByteArray>
#include <cstdio>

#include "platform/wayland/platform_choice.h"
#ifdef TESSEL_WAYLAND
#include "platform/wayland/wayland_probe.h"
#endif

namespace tessel {

void chooseQtPlatform(bool verbose) {
  SessionFacts facts;
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    facts.qtPlatform = qgetenv("QT_QPA_PLATFORM").toStdString();
  }
  facts.sessionType = qgetenv("XDG_SESSION_TYPE").toStdString();
  facts.waylandDisplay = qgetenv("WAYLAND_DISPLAY").toStdString();
#ifdef TESSEL_WAYLAND
  facts.waylandBuilt = true;
  const bool userAskedWayland = facts.qtPlatform && facts.qtPlatform->rfind("wayland", 0) == 0;
  if ((!facts.qtPlatform && isWaylandSession(facts)) || userAskedWayland) {
    facts.layerShell = wayland::compositorOffersLayerShell();
  }
#endif
  const PlatformChoice choice = choosePlatform(facts);
  if (choice.qtPlatform) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*choice.qtPlatform));
  if (choice.nativeWayland) {
    // Qt then leaves the panel's surface without a role, for the layer
    // shell to give it one...
    qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    // ...and keeps the positions it is given instead of putting every
    // window at the screen's corner: the layer shell puts our windows where
    // we place them, and global positions (of clicks, of menus) must agree.
    qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
  }
  if (verbose) std::fprintf(stderr, "tessel: %s\n", choice.reason.c_str());
}

}  // namespace tessel
