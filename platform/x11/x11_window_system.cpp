/*
 * Hands out the session's pointer monitor, hot key service and drag-out transport; callers own the
 * first two, while the transport stays owned here and dies with this object.
 */
#include "platform/x11/x11_window_system.h"

#include "platform/x11/direct_save_transport.h"
#include "platform/x11/x11_hot_key_service.h"
#include "platform/x11/x11_mouse_monitor.h"

namespace tessel::x11 {

WindowSystem::WindowSystem() : directSave_(std::make_unique<DirectSaveTransport>()) {}

// Defaulted here, where DirectSaveTransport is a complete type: the header only declares it, and
// unique_ptr must delete it.
WindowSystem::~WindowSystem() = default;

std::unique_ptr<MouseMonitor> WindowSystem::addGlobalMouseMonitor(MouseHandler handler) {
  return RawMouseMonitor::open(std::move(handler));
}

std::unique_ptr<tessel::HotKeyService> WindowSystem::makeHotKeyService() {
  if (auto service = HotKeyService::open()) return service;
  return makeDecliningHotKeyService("Global keys need a connection to the X server.");
}

std::vector<FilePromiseTransport*> WindowSystem::filePromiseTransports() {
  return {directSave_.get()};
}

}  // namespace tessel::x11
