#include "app/standard_services.h"

#include <QCoreApplication>

#include "desktop/alerts.h"
#include "desktop/settings.h"
#include "platform/dispatch.h"
#include "platform/hotkeys.h"
#include "platform/wayland/panel_window_system.h"
#ifdef TESSEL_WAYLAND
#include "platform/wayland/wayland_window_system.h"
#endif

namespace tessel {
namespace {

std::unique_ptr<PanelWindowSystem> makeWindowSystem() {
#ifdef TESSEL_WAYLAND
  // None unless Qt runs on Wayland and the compositor has the layer shell.
  return wayland::WaylandWindowSystem::open();
#else
  return nullptr;
#endif
}

}  // namespace

StandardServices::StandardServices()
    : alerts_(std::make_unique<MessageBoxAlerts>()),
      windowSystem_(makeWindowSystem()),
      hotKeys_(windowSystem_ ? nullptr : makeHotKeyService()),
      worker_(std::make_unique<SerialQueue>(storageQueueLabel())) {}

StandardServices::~StandardServices() = default;

AppServices StandardServices::services() {
  AppServices services{
      *alerts_,
      windowSystem_ ? windowSystem_->hotKeys() : *hotKeys_,
      *worker_,
      Settings::standardPath(),
      ShelfStorage::standard(),
      // Not quit(): in Qt 6 that first asks every window to close, and one
      // that declines would keep the program running after all.
      [] { QCoreApplication::exit(0); },
  };
  if (windowSystem_) {
    services.windowSystem = windowSystem_.get();
    services.pointer = [system = windowSystem_.get()] { return system->queryPointer(); };
  }
  return services;
}

}  // namespace tessel
