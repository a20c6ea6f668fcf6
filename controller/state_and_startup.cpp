#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "controller/app_delegate.h"
#include "platform/alerts.h"
#include "platform/delayed_job.h"
#include "platform/termination.h"

namespace tessel {

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent),
      alerts_(services.alerts),
      settings_(std::move(services.settingsPath)),
      endProcess_(std::move(services.endProcess)),
      storage_(std::move(services.storage)),
      worker_(services.worker),
      shortcuts_(services.hotKeys) {
  readPreferences();
  QPointer<AppDelegate> controller(this);
  setTerminationHandler([controller] {
    if (controller) controller->terminationRequested();
  });
}

AppDelegate::~AppDelegate() { setTerminationHandler(nullptr); }

void AppDelegate::loadShelf() {
  Result<std::vector<ShelfEntry>> listed = storage_.entries();
  if (!listed) {
    // The shelf still works, empty, and takes drops.
    showAlert(QStringLiteral("Tessel couldn’t load the shelf."),
              QString::fromStdString(listed.error().description));
    return;
  }
  entries_ = std::move(listed).value();
}

void AppDelegate::showAlert(const QString& messageText, const QString& informativeText) {
  // Nothing is shown to a user who has asked to quit.
  if (quitting_) return;
  alerts_.show(messageText, informativeText);
}

void AppDelegate::addMouseMonitor(std::function<void()> remove) {
  mouseMonitors_.push_back(std::move(remove));
}

}  // namespace tessel
