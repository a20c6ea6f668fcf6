#include "app/window_system_choice.h"

#include <QGuiApplication>

#include "platform/headless/headless_window_system.h"
#include "platform/x11/x11_window_system.h"

namespace tessel {

void preferX11() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
}

std::unique_ptr<WindowSystem> makeWindowSystem() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    return std::make_unique<x11::WindowSystem>();
  }
  return std::make_unique<headless::WindowSystem>();
}

}  // namespace tessel
