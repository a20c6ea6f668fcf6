#include "app/standard_services.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThreadPool>

#include "desktop/alerts.h"
#include "desktop/kde_promise.h"
#include "desktop/settings.h"
#include "platform/dispatch.h"
#include "platform/finish_before_exit.h"
#include "platform/portal/document_portal.h"
#include "platform/window_system.h"
#include "thumbnails/thumbnails.h"
#include "transfer/shelf_export.h"

namespace tessel {

StandardServices::StandardServices(WindowSystem& windowSystem)
    : windowSystem_(windowSystem),
      alerts_(std::make_unique<MessageBoxAlerts>()),
      hotKeys_(windowSystem.makeHotKeyService()),
      fileTransfer_(std::make_unique<DocumentPortal>(QDBusConnection::sessionBus())),
      worker_(std::make_unique<SerialQueue>(storageQueueLabel())) {
  // Made first, so that it is still there when exit() runs the wait.
  QThreadPool& exports = ShelfExport::queue();
  finishBeforeExit_ = std::make_unique<FinishBeforeExit>([worker = worker_.get(), &exports] {
    // Thumbnails are not worth waiting for, and their jobs use Qt globals
    // that the end may destroy under them.
    ThumbnailService::stopShared();
    worker->waitUntilIdle();
    exports.waitForDone();
  });
}

StandardServices::~StandardServices() = default;

AppServices StandardServices::services() {
  AppServices services{
      *alerts_,
      *hotKeys_,
      windowSystem_,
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
  // GTK's receivers speak the window system's protocol, KDE's the D-Bus
  // promise; a drag carries both.
  services.dragTransports = windowSystem_.filePromiseTransports();
  if (KdePromise* kde = KdePromise::forApplication()) services.dragTransports.push_back(kde);
  services.fileTransfer = fileTransfer_.get();
  return services;
}

}  // namespace tessel
