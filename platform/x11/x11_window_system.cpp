/*
 * Forwards window-system calls to X11 helpers, owning the direct-save transport and panel
 * placement itself and opening mouse monitors and hot key services on request.
 */
#include "platform/x11/x11_window_system.h"

#include "platform/x11/direct_save_transport.h"
#include "platform/x11/x11_hot_key_service.h"
#include "platform/x11/x11_mouse_monitor.h"
#include "platform/x11/x11_panel_placement.h"
#include "platform/x11/xdnd_file_offer.h"

namespace tessel::x11 {

WindowSystem::WindowSystem()
    : directSave_(std::make_unique<DirectSaveTransport>()),
      placement_(std::make_unique<PanelPlacement>()) {}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward-declares them.
WindowSystem::~WindowSystem() = default;

void WindowSystem::placePanel(QWidget& window, const QRect& frame) {
  placement_->place(window, frame);
}

std::unique_ptr<MouseMonitor> WindowSystem::addGlobalMouseMonitor(MouseHandler handler) {
  return RawMouseMonitor::open(std::move(handler));
}

std::unique_ptr<tessel::HotKeyService> WindowSystem::makeHotKeyService() {
  if (auto service = HotKeyService::open()) return service;
  return makeDecliningHotKeyService("Global keys need a connection to the X server.");
}

std::vector<FilePromiseTransport*> WindowSystem::filePromiseTransports() {
  // The pointer is borrowed: directSave_ keeps ownership, so it must not outlive this object.
  return {directSave_.get()};
}

FileDragOffer* WindowSystem::fileDragOffer() {
  return XdndFileOffer::forApplication();
}

}  // namespace tessel::x11
