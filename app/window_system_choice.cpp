#include "app/window_system_choice.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/gnome/shell_extension_probe.h"
#include "platform/headless/headless_window_system.h"
#include "platform/wayland/platform_choice.h"
#include "platform/x11/x11_window_system.h"
#ifdef TESSEL_WAYLAND
#include "platform/wayland/wayland_probe.h"
#include "platform/wayland/wayland_window_system.h"
#include "platform/gnome/gnome_shell_window_system.h"
#endif

namespace tessel {
namespace {

bool gnomeShellChosen = false;
std::optional<bool> shellExtension;  // asked once, before Qt starts

}  // namespace

bool desktopIsGnome() {
  return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
      .split(QLatin1Char(':'))
      .contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

std::string shellExtensionHint() {
  return std::string(
             "GNOME Shell: Tessel's extension is not running; with it the shelf closes on "
             "a click anywhere, hears Escape and Ctrl+Q and has a menu in the top bar. "
             "Turn it on with: ") +
         shellExtensionEnableCommand();
}

bool shellExtensionRunning() {
  return shellExtension.value_or(false);
}

std::string shellExtensionEnableCommand() {
  return std::string("gnome-extensions enable ") + gnome::kShellExtensionUuid;
}

std::optional<std::string> chooseQtPlatform(bool verbose) {
  SessionFacts facts;
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    facts.qtPlatform = qgetenv("QT_QPA_PLATFORM").toStdString();
  }
  facts.sessionType = qgetenv("XDG_SESSION_TYPE").toStdString();
  facts.waylandDisplay = qgetenv("WAYLAND_DISPLAY").toStdString();
  facts.x11DisplayNamed = !qEnvironmentVariableIsEmpty("DISPLAY");
#ifdef TESSEL_WAYLAND
  facts.waylandBuilt = true;
  const bool userAskedWayland = facts.qtPlatform && facts.qtPlatform->rfind("wayland", 0) == 0;
  if ((!facts.qtPlatform && isWaylandSession(facts)) || userAskedWayland) {
    facts.layerShell = wayland::compositorOffersLayerShell();
  }
#endif
  if (desktopIsGnome()) shellExtension = gnome::shellExtensionRunning();
  if (mayUseShellExtension(facts)) facts.shellExtension = shellExtension;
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
  if (choice.gnomeShell) {
    gnomeShellChosen = true;
    // Qt keeps the positions it is given, as the extension places the panel
    // where the controller computes it.
    qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
  }
  if (verbose) std::fprintf(stderr, "tessel: %s\n", choice.reason.c_str());
  return choice.cannotRun;
}

std::unique_ptr<WindowSystem> makeWindowSystem(gnome::ShellExtension* extension) {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return std::make_unique<x11::WindowSystem>();
#ifdef TESSEL_WAYLAND
  if (platform.startsWith(QLatin1String("wayland")) && gnomeShellChosen && extension) {
    return std::make_unique<gnome::GnomeShellWindowSystem>(*extension);
  }
  if (platform.startsWith(QLatin1String("wayland"))) {
    // None without the layer shell.
    if (auto wayland = wayland::WaylandWindowSystem::open()) return wayland;
  }
#endif
  return std::make_unique<headless::WindowSystem>();
}

}  // namespace tessel
