#include <malloc.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <utility>

#include "controller/drop_copy.h"
#include "controller/shelf_controller.h"
#include "platform/dispatch.h"
#include "desktop/desktop_settings.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "platform/quit_request.h"
#include "platform/window_system.h"
#include "transfer/drag_out.h"
#include "windows/tray_icon.h"
#include "windows/tray_menu.h"

namespace tessel {

void ShelfController::start() {
  // 1. No taskbar entry and no quitting when a window closes: the panel's
  //    hints and the quit routing see to that.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  configurePanel();
  screen_ = edgeOfTheDesktop();
  bringOpacityIntoRange();
  applyAppearancePreferences();
  loadShelf();
  render();
  position(false, false);
  panel_->show();
  // After the panel: the tray's first round trip to the display sends the
  // panel's map with it, rather than the panel waiting for the tray.
  tray_->show();
  monitorOutsideClicks();
  watchScreens();
  if (desktop_) {
    connect(desktop_, &DesktopSettings::colorSchemeChanged, this,
            [this] { applyAppearancePreferences(); });
  }
}

void ShelfController::configurePanel() {
  // Hints go on before the window is first shown; the window manager reads
  // them when it maps the panel.
  windowSystem_.applyPanelHints(*panel_);

  // Partial transparency only where a compositor shows it; elsewhere the
  // glass is painted opaque in its tint.
  compositor_ = windowSystem_.watchCompositor();
  shelf_->setTranslucent(compositor_->running());
  connect(compositor_.get(), &CompositorWatch::changed, this,
          [this](bool running) { shelf_->setTranslucent(running); });
}

// Every view's report, in one place. The connections are the controller's
// own views', and go with them.
void ShelfController::connectViews() {
  connect(shelf_, &ShelfView::toggleRequested, this, &ShelfController::toggle);
  connect(shelf_, &ShelfView::fileDragChanged, this, &ShelfController::fileDragChanged);
  connect(shelf_, &ShelfView::filesDropped, this, &ShelfController::accept);
  connect(shelf_, &ShelfView::contentDropped, this, &ShelfController::acceptContent);
  connect(shelf_, &ShelfView::previewRequested, this, &ShelfController::showPreview);
  connect(shelf_, &ShelfView::removeRequested, this, &ShelfController::remove);
  connect(shelf_, &ShelfView::dragOutChanged, this, &ShelfController::dragOutChanged);
  connect(&shortcuts_, &ShelfShortcuts::collapseRequested, this, &ShelfController::collapseShelf);
  connect(&shortcuts_, &ShelfShortcuts::dragCancelRequested, this, [] { cancelFileDrag(); });

  connect(tray_, &TrayIcon::used, this, &ShelfController::trayIconUsed);
  const TrayMenu* menu = &tray_->menu();
  connect(menu, &TrayMenu::aboutRequested, this, &ShelfController::showAbout);
  connect(menu, &TrayMenu::toggleRequested, this, &ShelfController::toggle);
  connect(menu, &TrayMenu::appearanceChosen, this, &ShelfController::setAppearance);
  connect(menu, &TrayMenu::opacityChosen, this, &ShelfController::setGlassOpacity);
  connect(menu, &TrayMenu::quitRequested, this, [] { postQuitRequest(); });

  connect(&dragCloseTimer_, &QTimer::timeout, this, &ShelfController::dragCloseDue);
  connect(&iconClickTimer_, &QTimer::timeout, this, &ShelfController::iconClickWaitOver);
}

// The closed tab needs none of the items, so the launch does not wait for
// them: the listing is taken on the worker, as the first of its jobs, and
// joins the shelf in parts as it is read. The first part is what the top of
// the card shows, so a card opened at once shows it while the rest is read;
// each later part is a job of its own, so a drop or a removal taken
// meanwhile waits for one part, not for the whole store. No copy or deletion
// runs before the first part: by then the start-up has cleared what copies
// cut short by a crash left.
//
// The store is watched from before its names are read, and what the watch
// sees meanwhile is read once the listing is done (relisting_ holds it), so
// nothing another program adds or removes during the listing is lost or
// shown twice.
void ShelfController::loadShelf() {
  std::function<Result<StoreListing>()> open =
      listing_ ? std::exchange(listing_, nullptr)
               : std::function<Result<StoreListing>()>(
                     [storage = storage_] { return storage.openListing(); });
  watchStore();
  relisting_ = true;
  worker_.post([controller = QPointer<ShelfController>(this), open = std::move(open),
                worker = &worker_, stop = stopListing_] {
    Result<StoreListing> opened = open();
    if (!opened) {
      postToMain([controller, error = opened.error()] {
        if (controller) controller->applyLaunchFailure(error);
      });
      return;
    }
    auto listing = std::make_shared<StoreListing>(std::move(opened).value());
    // The watch was set before this job: only a change between the names'
    // reading (begun before the controller, maybe) and the watch is unseen.
    const bool changed = listing->changedSinceOpened();
    readLaunchPart(controller, std::move(listing), *worker, stop, StoreListing::kFirstPart,
                   changed);
  });
}

void ShelfController::readLaunchPart(QPointer<ShelfController> controller,
                                     std::shared_ptr<StoreListing> listing, WorkQueue& worker,
                                     std::shared_ptr<std::atomic<bool>> stop, std::size_t most,
                                     bool storeChanged) {
  if (stop->load()) return;
  ShelfListing part = listing->read(most);
  const bool last = listing->atEnd();
  postToMain([controller, part = std::move(part), last, storeChanged]() mutable {
    if (controller) controller->applyLaunchPart(std::move(part), last, storeChanged);
  });
  if (last) return;
  worker.post([controller, listing = std::move(listing), &worker, stop = std::move(stop)] {
    readLaunchPart(controller, listing, worker, stop, StoreListing::kPart, false);
  });
}

void ShelfController::applyLaunchFailure(const PlatformError& error) {
  // The shelf still works, empty, and takes drops.
  postAlert(QStringLiteral("Tessel couldn’t load the shelf."),
            QString::fromStdString(error.description));
  relisting_ = false;
  emit loaded();
  if (std::exchange(relistAgain_, false)) relistStore();
}

void ShelfController::applyLaunchPart(ShelfListing part, bool last, bool storeChanged) {
  // The parts come in the store's order, each after the last; only a drop
  // taken between two of them can be among them, where its stamp put it.
  if (entries_.empty()) {
    entries_ = std::move(part.entries);
  } else {
    entries_.insertOrdered(std::move(part.entries));
  }
  // The names may be older than the watch: what changed before it is not
  // known by name.
  if (storeChanged) storeChanges_.whole = true;
  for (PlatformError& error : part.unreadable) unreadableAtLaunch_.push_back(std::move(error));
  if (!state_.quitting()) renderAndRefit();
  if (!last) return;

  // What the listing's threads let go of goes back to the system.
  malloc_trim(0);
  if (!unreadableAtLaunch_.empty()) {
    // One line per container, named by its folder: what it holds is what
    // could not be read.
    QStringList lines;
    for (const PlatformError& error : unreadableAtLaunch_) {
      lines.push_back(failureLine(alertNameOf(error.path), error));
    }
    unreadableAtLaunch_ = {};
    postAlert(QStringLiteral("Some items couldn’t be loaded."), lines.join(QLatin1Char('\n')));
  }
  relisting_ = false;
  // A store made by the listing (the first start) is watched from now.
  storeWatch_->arm();
  emit loaded();
  if (std::exchange(relistAgain_, false) || storeChanges_.whole) relistStore();
}

// Every change of the screens re-places the panel.
void ShelfController::watchScreens() {
  auto watch = [this](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &ShelfController::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &ShelfController::screensChanged);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
    watch(screen);
    screensChanged();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, &ShelfController::screensChanged);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, &ShelfController::screensChanged);
}

// Global first, then local; a monitor the platform cannot give is missing.
void ShelfController::monitorOutsideClicks() {
  QPointer<ShelfController> controller(this);
  auto global = windowSystem_.addGlobalMouseMonitor([controller](const MouseEvent& event) {
    if (controller) controller->handleGlobalMouse(event);
  });
  auto local = addLocalMouseMonitor([controller](const MouseEvent& event) {
    if (controller) controller->handleLocalMouse(event);
  });
  for (auto* monitor : {&global, &local}) {
    if (*monitor) mouseMonitors_.push_back(std::move(*monitor));
  }
}

}  // namespace tessel
