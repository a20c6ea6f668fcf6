#include "controller/shelf_controller.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <utility>

#include "controller/motion.h"
#include "desktop/alerts.h"
#include "panel_view/shelf_panel.h"
#include "platform/window_system.h"
#include "panel_view/shelf_view.h"
#include "platform/quit_request.h"
#include "platform/window_system.h"
#include "windows/tray_icon.h"
#include "windows/tray_menu.h"

namespace tessel {
namespace {

constexpr std::chrono::milliseconds kDragCloseDelay{700};
// A tray that does not say where the icon is (StatusNotifierItem) hears of
// a click on it after the click itself, over D-Bus: an outside click waits
// this long for the icon to report it before it closes the shelf.
constexpr std::chrono::milliseconds kIconClickWait{250};

void makeSingleShot(QTimer& timer, const char* name, std::chrono::milliseconds interval) {
  timer.setObjectName(QString::fromLatin1(name));
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(interval);
}

}  // namespace

ShelfController::ShelfController(AppServices services, QObject* parent)
    : QObject(parent),
      alerts_(services.alerts),
      windowSystem_(services.windowSystem),
      worker_(services.worker),
      desktop_(services.desktop),
      endProcess_(std::move(services.endProcess)),
      reduceMotion_(std::move(services.reduceMotion)),
      dragTransports_(std::move(services.dragTransports)),
      fileTransfer_(services.fileTransfer),
      verbose_(services.verbose),
      listing_(std::move(services.listing)),
      settings_(std::move(services.settingsPath)),
      storage_(std::move(services.storage)),
      entries_(storage_.directory().native()),
      panel_(std::make_unique<ShelfPanel>(services.windowSystem)),
      shelf_(&panel_->view()),
      tray_(new TrayIcon(
          services.windowSystem, std::vector<int>(opacityOptions_.begin(), opacityOptions_.end()),
          services.trayAvailable ? std::move(services.trayAvailable)
                                 : std::function<bool()>(QSystemTrayIcon::isSystemTrayAvailable),
          this)),
      shortcuts_(services.hotKeys),
      motion_(
          new Motion(Motion::Panel{
                         [this] { return panel_->geometry(); },
                         [this](const QRect& frame) { windowSystem_.placePanel(*panel_, frame); },
                         [this](double reveal) { shelf_->updateReveal(reveal); },
                     },
                     this)) {
  makeSingleShot(dragCloseTimer_, "dragClose", kDragCloseDelay);
  makeSingleShot(iconClickTimer_, "iconClick", kIconClickWait);
  readPreferences();
  shelf_->setTileHost(this);
  connectViews();
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          &ShelfController::letGoOfTheDesktop);
  QPointer<ShelfController> controller(this);
  setQuitHandler([controller] {
    if (controller) controller->handleQuitRequest();
  });
}

ShelfController::~ShelfController() {
  stopListing_->store(true);
  setQuitHandler(nullptr);
  motion_->stop();
  // The preview and About windows are ours but have no parent; by the time
  // the controller goes no event loop runs to take a deferred deletion.
  delete previewWindow_.data();
  delete aboutWindow_.data();
}

void ShelfController::showAlert(const QString& messageText, const QString& informativeText) {
  // Nothing is shown to a user who has asked to quit.
  if (state_.quitting()) return;
  alerts_.show(messageText, informativeText);
}

void ShelfController::postAlert(const QString& messageText, const QString& informativeText) {
  QMetaObject::invokeMethod(
      this, [this, messageText, informativeText] { showAlert(messageText, informativeText); },
      Qt::QueuedConnection);
}

QMenu& ShelfController::trayMenu() const {
  return tray_->menu();
}

}  // namespace tessel
