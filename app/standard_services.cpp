#include "app/standard_services.h"

#include <QCoreApplication>

#include "desktop/alerts.h"
#include "platform/dispatch.h"
#include "platform/hotkeys.h"
#include "desktop/settings.h"

namespace tessel {

StandardServices::StandardServices()
    : alerts_(std::make_unique<MessageBoxAlerts>()),
      hotKeys_(makeHotKeyService()),
      worker_(std::make_unique<SerialQueue>(storageQueueLabel())) {}

StandardServices::~StandardServices() = default;

AppServices StandardServices::services() {
  return AppServices{
      *alerts_,
      *hotKeys_,
      *worker_,
      Settings::standardPath(),
      ShelfStorage::standard(),
      // Not quit(): in Qt 6 that first asks every window to close, and one
      // that declines would keep the program running after all.
      [this] {
        endRequested_ = true;
        QCoreApplication::exit(0);
      },
  };
}

}  // namespace tessel
