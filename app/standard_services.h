#pragma once

#include <memory>

#include "controller/shelf_controller.h"

namespace tessel {

class MessageBoxAlerts;
class PanelWindowSystem;
class SerialQueue;

// The real services the program runs with: QMessageBox alerts, the
// window system (the layer shell's on a Wayland compositor that has one,
// X11's otherwise) and its hot keys, the "<id>.storage" worker thread, the preferences
// file and the store under the user's data folder. Needs the application
// object; must outlive the controller made from it.
class StandardServices {
 public:
  StandardServices();
  ~StandardServices();

  AppServices services();

 private:
  std::unique_ptr<MessageBoxAlerts> alerts_;
  std::unique_ptr<PanelWindowSystem> windowSystem_;
  std::unique_ptr<HotKeyService> hotKeys_;
  std::unique_ptr<SerialQueue> worker_;
};

}  // namespace tessel
