#pragma once

#include <memory>

#include "controller/shelf_controller.h"

namespace tessel {

class FileTransferPortal;
class FinishBeforeExit;
class MessageBoxAlerts;
class SerialQueue;

// The real services the program runs with: QMessageBox alerts, the window
// system's hot keys and drag-out transports (with KDE's D-Bus promise
// after them), the "<id>.storage" worker thread, the preferences file and
// the store under the user's data folder. While it lives, the copies and
// exports in flight finish before Qt ends the process itself (the display
// gone: see FinishBeforeExit). Needs the application object;
// must outlive the controller made from it, and the window system must
// outlive both.
class StandardServices {
 public:
  explicit StandardServices(WindowSystem& windowSystem);
  ~StandardServices();

  AppServices services();

  // Whether the controller has let the process end. QCoreApplication::exit()
  // ends only loops that run: one asked for before exec() (a quit while an
  // alert of the launch had its own loop) must keep exec() from starting.
  bool endRequested() const { return endRequested_; }

 private:
  WindowSystem& windowSystem_;
  bool endRequested_ = false;
  std::unique_ptr<MessageBoxAlerts> alerts_;
  std::unique_ptr<HotKeyService> hotKeys_;
  std::unique_ptr<FileTransferPortal> fileTransfer_;
  std::unique_ptr<SerialQueue> worker_;
  std::unique_ptr<FinishBeforeExit> finishBeforeExit_;  // after the worker: goes first
};

}  // namespace tessel
