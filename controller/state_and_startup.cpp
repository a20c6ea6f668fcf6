#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "controller/app_delegate.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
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
      panel_(std::make_unique<ShelfPanel>()),
      shelf_(&panel_->view()),
      shortcuts_(services.hotKeys),
      desktop_(services.desktop),
      pointer_(services.pointer ? std::move(services.pointer)
                                : std::function<PointerState()>(queryPointer)),
      reduceMotion_(std::move(services.reduceMotion)),
      trayAvailable_(services.trayAvailable
                         ? std::move(services.trayAvailable)
                         : std::function<bool()>(QSystemTrayIcon::isSystemTrayAvailable)) {
  readPreferences();
  QPointer<AppDelegate> controller(this);
  setTerminationHandler([controller] {
    if (controller) controller->terminationRequested();
  });
}

AppDelegate::~AppDelegate() {
  setTerminationHandler(nullptr);
  if (animation_) animation_->stop();
  // The preview and About windows are ours but have no parent; by the time
  // the controller goes no event loop runs to take a deferred deletion.
  delete previewWindow_.data();
  delete aboutWindow_.data();
}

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
