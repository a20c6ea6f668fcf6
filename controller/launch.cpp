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
    auto glyph = symbol("square.3.layers.3d", size - 2 * inset, QFont::DemiBold, 1.0);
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

  // Partial transparency only where a compositor shows it; elsewhere the
  // glass is painted opaque in its tint.
  compositor_ = windowSystem_.watchCompositor();
  shelf_->setTranslucent(compositor_->running());
  connect(compositor_.get(), &CompositorWatch::changed, this,
          [this](bool running) { shelf_->setTranslucent(running); });
}

void ShelfController::makeTrayIcon() {
  watchStatusNotifierClicks();
  trayIcon_ = std::make_unique<QSystemTrayIcon>();
  trayIcon_->setIcon(statusIcon());
  trayIcon_->setToolTip(QStringLiteral("Tessel"));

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

QMenu* ShelfController::trayMenu() const {
  return trayMenu_.get();
}

// Every view's report, in one place. The views outlive none of these
// connections: they are the controller's own, and go with it.
void ShelfController::connectViews() {
  connect(shelf_, &ShelfView::toggleRequested, this, &ShelfController::toggle);
  connect(shelf_, &ShelfView::fileDragChanged, this, &ShelfController::fileDragChanged);
  connect(shelf_, &ShelfView::filesDropped, this, &ShelfController::accept);
  connect(shelf_, &ShelfView::previewRequested, this, &ShelfController::showPreview);
  connect(shelf_, &ShelfView::removeRequested, this,
          [this](const ShelfEntry& entry) { remove(entry, false); });
  connect(shelf_, &ShelfView::dragOutChanged, this, &ShelfController::dragOutChanged);
  connect(&shortcuts_, &ShelfShortcuts::collapseRequested, this, &ShelfController::collapseShelf);

  connect(trayMenu_.get(), &TrayMenu::aboutRequested, this, &ShelfController::showAbout);
  connect(trayMenu_.get(), &TrayMenu::toggleRequested, this, &ShelfController::toggleFromMenu);
  connect(trayMenu_.get(), &TrayMenu::appearanceChosen, this, &ShelfController::setAppearance);
  connect(trayMenu_.get(), &TrayMenu::opacityChosen, this, &ShelfController::setGlassOpacity);
  connect(trayMenu_.get(), &TrayMenu::quitRequested, this, [] { postQuitRequest(); });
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
