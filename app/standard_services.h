#pragma once

#include <memory>

#include "controller/shelf_controller.h"

namespace tessel {

class MessageBoxAlerts;
class SerialQueue;

// The real services the program runs with: QMessageBox alerts, the
// session's hot keys, the "<id>.storage" worker thread, the preferences
// file and the store under the user's data folder. Needs the application
// object; must outlive the controller made from it.
class StandardServices {
 public:
  StandardServices();
  ~StandardServices();

  AppServices services();

 private:
  std::unique_ptr<MessageBoxAlerts> alerts_;
  std::unique_ptr<HotKeyService> hotKeys_;
  std::unique_ptr<SerialQueue> worker_;
};

}  // namespace tessel
