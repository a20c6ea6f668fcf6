#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <utility>

#include "controller/motion.h"
#include "controller/shelf_controller.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "desktop/alerts.h"
#include "windows/tray_menu.h"
#include "platform/quit_request.h"
#include "platform/window_system.h"

namespace tessel {
namespace {

constexpr std::chrono::milliseconds kDragCloseDelay{700};
// A tray that does not say where the icon is (StatusNotifierItem) hears of
// a click on it after the click itself, over D-Bus: an outside click waits
// this long for the icon to report it before it closes the shelf.
constexpr std::chrono::milliseconds kIconClickWait{250};

}  // namespace

ShelfController::ShelfController(AppServices services, QObject* parent)
    : QObject(parent),
      alerts_(services.alerts),
      settings_(std::move(services.settingsPath)),
      endProcess_(std::move(services.endProcess)),
      storage_(std::move(services.storage)),
      worker_(services.worker),
      panel_(std::make_unique<ShelfPanel>(services.windowSystem)),
      shelf_(&panel_->view()),
      shortcuts_(services.hotKeys),
      desktop_(services.desktop),
      windowSystem_(services.windowSystem),
      dragTransports_(std::move(services.dragTransports)),
      reduceMotion_(std::move(services.reduceMotion)),
      trayAvailable_(services.trayAvailable
                         ? std::move(services.trayAvailable)
                         : std::function<bool()>(QSystemTrayIcon::isSystemTrayAvailable)),
      listing_(std::move(services.listing)) {
  dragCloseTimer_.setObjectName(QStringLiteral("dragClose"));
  dragCloseTimer_.setSingleShot(true);
  dragCloseTimer_.setTimerType(Qt::PreciseTimer);
  dragCloseTimer_.setInterval(kDragCloseDelay);
  connect(&dragCloseTimer_, &QTimer::timeout, this, &ShelfController::dragCloseDue);
  iconClickTimer_.setObjectName(QStringLiteral("iconClick"));
  iconClickTimer_.setSingleShot(true);
  iconClickTimer_.setTimerType(Qt::PreciseTimer);
  iconClickTimer_.setInterval(kIconClickWait);
  connect(&iconClickTimer_, &QTimer::timeout, this, &ShelfController::iconClickWaitOver);
  motion_ = new Motion(Motion::Panel{
                           [this] { return panel_->geometry(); },
                           [this](const QRect& frame) { panel_->setGeometry(frame); },
                           [this](double reveal) { shelf_->updateReveal(reveal); },
                       },
                       this);
  readPreferences();
  shelf_->setTileHost(this);
  trayMenu_ =
      std::make_unique<TrayMenu>(std::vector<int>(opacityOptions_.begin(), opacityOptions_.end()));
  connectViews();
  QPointer<ShelfController> controller(this);
  setQuitHandler([controller] {
    if (controller) controller->handleQuitRequest();
  });
}

ShelfController::~ShelfController() {
  setQuitHandler(nullptr);
  // Motion is a child object, deleted only after the members are gone, and its callbacks use
  // panel_ and shelf_.
  motion_->stop();
  // The preview and About windows are ours but have no parent; by the time
  // the controller goes no event loop runs to take a deferred deletion.
  delete previewWindow_.data();
  // A window never opened or already gone leaves a null pointer, which delete ignores.
  delete aboutWindow_.data();
}

void ShelfController::loadShelf() {
  // The exchange empties listing_ before the call, so a later loadShelf() reads the store itself.
  Result<std::vector<ShelfEntry>> listed =
      listing_ ? std::exchange(listing_, nullptr)() : storage_.entries();
  if (!listed) {
    // The shelf still works, empty, and takes drops.
    showAlert(QStringLiteral("Tessel couldn’t load the shelf."),
              QString::fromStdString(listed.error().description));
    return;
  }
  // Replaces the whole list without drawing it; that takes a render().
  entries_ = std::move(listed).value();
}

void ShelfController::showAlert(const QString& messageText, const QString& informativeText) {
  // Nothing is shown to a user who has asked to quit.
  if (state_.quitting()) return;
  alerts_.show(messageText, informativeText);
}

// The stored calls run in aboutToQuit().
void ShelfController::addMouseMonitor(std::function<void()> remove) {
  mouseMonitors_.push_back(std::move(remove));
}

}  // namespace tessel
