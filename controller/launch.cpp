#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include "controller/shelf_controller.h"
#include "windows/tray_menu.h"
#include "panel_view/file_drop.h"
#include "look/look.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "desktop/desktop_settings.h"
#include "desktop/status_notifier_clicks.h"
#include "platform/quit_request.h"
#include "platform/window_system.h"

namespace tessel {
namespace {

// The tray's colour is unknown (tint2 and most panels are dark, some light,
// and no host says which), so the glyph is drawn light with a dark halo:
// it reads on either.
QIcon statusIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48}) {
    const qreal inset = size >= 24 ? 2 : 1;
    auto glyph = symbol(Glyph::shelf, size - 2 * inset, QFont::DemiBold, 1.0);
    if (!glyph) continue;
    QPixmap canvas(size, size);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const QPixmap halo = tinted(*glyph, QColor(0, 0, 0, 150));
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) {
      painter.drawPixmap(QPointF(inset, inset) + offset, halo);
    }
    painter.drawPixmap(QPointF(inset, inset), tinted(*glyph, QColor(250, 250, 255)));
    painter.end();
    icon.addPixmap(canvas);
  }
  return icon;
}

}  // namespace

void ShelfController::start() {
  // 1. No taskbar entry and no quitting when a window closes: the panel's
  //    hints and the quit routing see to that.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  configurePanel();
  wireCallbacks();
  screen_ = QGuiApplication::primaryScreen();
  bringOpacityIntoRange();
  makeTrayIcon();
  applyAppearancePreferences();
  loadShelf();
  // A quit taken while the load's alert ran its own loop: the launch stops.
  if (ended_) return;
  render();
  position(false, false);
  panel_->show();
  monitorOutsideClicks();

  // Every change of the screens re-places the panel.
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
  if (desktop_) {
    connect(desktop_, &DesktopSettings::colorSchemeChanged, this,
            [this] { applyAppearancePreferences(); });
  }
}

void ShelfController::configurePanel() {
  // Hints go on before the window is first shown; the window manager reads
  // them when it maps the panel.
  windowSystem_.applyPanelHints(*panel_);

  // The panel hands its drag events to the controller, which passes them
  // to the view.
  QPointer<ShelfController> controller(this);
  panel_->dragEnter = [controller](const FileDragInfo& info) {
    return controller ? controller->shelf_->updateFileDrag(info) : Qt::IgnoreAction;
  };
  panel_->dragMove = panel_->dragEnter;
  panel_->dragLeave = [controller] {
    if (controller) controller->shelf_->endFileDrag();
  };
  panel_->canDrop = [controller](const FileDragInfo& info) {
    return controller && controller->shelf_->canDropFiles(info);
  };
  panel_->drop = [controller](const FileDragInfo& info) {
    return controller && controller->shelf_->dropFiles(info);
  };

  // Partial transparency only where a compositor shows it; elsewhere the
  // glass is painted opaque in its tint.
  compositor_ = windowSystem_.watchCompositor();
  shelf_->setTranslucent(compositor_->running());
  connect(compositor_.get(), &CompositorWatch::changed, this,
          [this](bool running) { shelf_->setTranslucent(running); });
}

void ShelfController::wireCallbacks() {
  QPointer<ShelfController> controller(this);
  shelf_->toggle = [controller] {
    if (controller) controller->toggle();
  };
  shortcuts_.collapseShelf = [controller] {
    if (controller) controller->collapseShelf();
  };
  shelf_->dragChanged = [controller](bool dragging) {
    if (controller) controller->fileDragChanged(dragging);
  };
  shelf_->canReceive = [controller] { return controller && !controller->state_.quitting(); };
  shelf_->receive = [controller](const std::vector<std::filesystem::path>& paths) {
    return controller && controller->accept(paths);
  };
}

void ShelfController::makeTrayIcon() {
  watchStatusNotifierClicks();
  trayIcon_ = std::make_unique<QSystemTrayIcon>();
  trayIcon_->setIcon(statusIcon());
  trayIcon_->setToolTip(QStringLiteral("Tessel"));

  QPointer<ShelfController> controller(this);
  TrayMenuActions actions;
  actions.showAbout = [controller] {
    if (controller) controller->showAbout();
  };
  actions.toggleFromMenu = [controller] {
    if (controller) controller->toggleFromMenu();
  };
  actions.changeNightShift = [controller](int tag) {
    if (controller) controller->changeNightShift(tag);
  };
  actions.changeOpacity = [controller](int tag) {
    if (controller) controller->changeOpacity(tag);
  };
  actions.quit = [] { postQuitRequest(); };
  std::vector<int> options(opacityOptions_.begin(), opacityOptions_.end());
  trayMenu_ = buildTrayMenu(options, actions);
  windowSystem_.prepareMenu(*trayMenu_);
  trayIcon_->setContextMenu(trayMenu_.get());
  // A left click opens the menu too, as the icon has no action of its own.
  // A right click opens it by itself in an XEmbed tray, but a
  // StatusNotifierItem host that asks for the menu (ContextMenu) only
  // reports the click.
  connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            trayIconUsed();
            const bool opens =
                reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context;
            // Where the host said the icon was clicked, if the pointer
            // cannot be seen there.
            const std::optional<QPoint> hostPoint = takeStatusNotifierClick();
            if (opens && trayMenu_ && !trayMenu_->isVisible()) {
              QPoint at = QCursor::pos();
              if (hostPoint && !windowSystem_.pointer().seenEverywhere) at = *hostPoint;
              poppingUpTrayMenu_ = true;
              trayMenu_->popup(at);
              poppingUpTrayMenu_ = false;
            }
          });
  connect(trayMenu_.get(), &QMenu::aboutToShow, this, &ShelfController::trayMenuAboutToShow);
  // A choice from the menu is a use of the icon, wherever the menu was drawn.
  connect(trayMenu_.get(), &QMenu::triggered, this, [this] {
    hostMenuOpen_ = false;
    trayIconUsed();
  });
  trayIcon_->show();
}

void ShelfController::monitorOutsideClicks() {
  QPointer<ShelfController> controller(this);
  auto global = windowSystem_.addGlobalMouseMonitor([controller](const MouseEvent& event) {
    if (controller) controller->handleGlobalMouse(event);
  });
  auto local = addLocalMouseMonitor([controller](const MouseEvent& event) {
    if (controller) controller->handleLocalMouse(event);
  });
  // Global first, then local; a monitor the platform cannot give is missing.
  for (auto* monitor : {&global, &local}) {
    if (!*monitor) continue;
    MouseMonitor* raw = monitor->get();
    monitorTokens_.push_back(std::move(*monitor));
    addMouseMonitor([this, raw] {
      for (auto& token : monitorTokens_) {
        if (token.get() == raw) token.reset();
      }
    });
  }
}

}  // namespace tessel
