#include "platform/wayland/wayland_window_system.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/wayland/layer_shell.h"
#include "platform/wayland/panel_keys.h"
#include "platform/wayland/plasma_work_area.h"
#include "platform/wayland/pointer_probe.h"

namespace tessel::wayland {

struct WaylandWindowSystem::Menu {
  QPointer<QMenu> menu;
  std::unique_ptr<LayerSurface> surface;
};

std::unique_ptr<WaylandWindowSystem> WaylandWindowSystem::open() {
  LayerShell* shell = LayerShell::forApplication();
  if (!shell) return nullptr;
  return std::unique_ptr<WaylandWindowSystem>(new WaylandWindowSystem(*shell));
}

WaylandWindowSystem::WaylandWindowSystem(LayerShell& shell) : shell_(shell) {
  // KWin gives the keyboard to a window that maps while the open panel has
  // it; the panel asks for it again, as a layer surface that takes it anew.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
    if (!keysWanted_ || !panel_ || !panelWidget_) return;
    if (now && now == panelWidget_->windowHandle()) return;
    if (std::any_of(menus_.begin(), menus_.end(),
                    [](const auto& m) { return m->surface != nullptr; })) {
      return;  // a menu of ours has it
    }
    panel_->setKeyboardInteractive(false);
    panel_->setKeyboardInteractive(true);
  });
}

WaylandWindowSystem::~WaylandWindowSystem() {
  menus_.clear();
  catcherSurface_.reset();
  delete catcher_.data();
}

LayerSurface::Options WaylandWindowSystem::panelOptions() const {
  LayerSurface::Options options;
  options.layer = Layer::overlay;
  // Anchored to the right edge alone: the compositor centres the panel
  // along it, in the part of the screen other layers leave free.
  options.anchors = Edge::right;
  options.exclusiveZone = 0;
  options.keyboard = keysWanted_;
  options.purpose = "tessel-shelf";
  return options;
}

void WaylandWindowSystem::applyPanelHints(QWidget& window) {
  QWidget* panel = &window;
  if (panel_) return;
  LayerSurface::prepare(panel);
  attachPanel(panel, nullptr);
}

void WaylandWindowSystem::attachPanel(QWidget* panel, QScreen* screen) {
  LayerSurface::Options options = panelOptions();
  options.screen = screen;
  panel_ = LayerSurface::attach(panel, shell_, options);
  panelWidget_ = panel;
  panelScreen_ = screen;
  if (keys_) keys_->setWindow(panel->windowHandle());
}

void WaylandWindowSystem::placePanel(QWidget& window, const QRect& frame) {
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (screen && &window == panelWidget_ && (screen != panelScreen_ || !panel_)) {
    // The role goes first; then the surface, with the native window, so that
    // the new role has a surface that never had one.
    const bool shown = window.isVisible();
    panel_.reset();
    if (shown) window.hide();
    if (QWindow* native = window.windowHandle()) {
      native->destroy();
      native->create();
    }
    window.resize(frame.size());
    attachPanel(&window, screen);
    if (shown) window.show();
  }
  if (panel_ && screen) {
    if (screen == plasmaScreen_) {
      panel_->setAnchors(Edge::top | Edge::right,
                         QMargins(0, frame.top() - screen->geometry().top(), 0, 0));
    } else {
      panel_->setAnchors(Edge::right, QMargins());
    }
  }
  window.setGeometry(frame);
}

QRect WaylandWindowSystem::workArea(const QScreen& screen) {
  if (const std::optional<QRect> area = plasmaWorkArea(screen)) {
    plasmaScreen_ = const_cast<QScreen*>(&screen);
    return *area;
  }
  if (plasmaScreen_ == &screen) plasmaScreen_ = nullptr;
  return screen.availableGeometry();
}

void WaylandWindowSystem::setBlurBehind(QWidget&, const QRegion&) {
  // KWin's blur protocol is not spoken here; the glass is tinted only.
}

std::unique_ptr<CompositorWatch> WaylandWindowSystem::watchCompositor() {
  return std::make_unique<CompositorWatch>(true);
}

PointerState WaylandWindowSystem::pointer() {
  // Only what Qt last heard over our own surfaces: no client may ask where
  // the pointer is elsewhere.
  return {QCursor::pos(), QGuiApplication::mouseButtons() != Qt::NoButton, false};
}

void WaylandWindowSystem::findPointer(std::function<void(std::optional<QPointF>)> found) {
  wayland::findPointer(shell_, std::move(found));
}

std::unique_ptr<MouseMonitor> WaylandWindowSystem::addGlobalMouseMonitor(MouseHandler) {
  return nullptr;
}

std::unique_ptr<HotKeyService> WaylandWindowSystem::makeHotKeyService() {
  auto keys = std::make_unique<PanelKeys>([this](bool on) { keysWanted(on); });
  keys_ = keys.get();
  if (panelWidget_) keys_->setWindow(panelWidget_->windowHandle());
  return keys;
}

std::vector<FilePromiseTransport*> WaylandWindowSystem::filePromiseTransports() {
  return {};
}

void WaylandWindowSystem::keysWanted(bool wanted) {
  keysWanted_ = wanted;
  if (panel_) panel_->setKeyboardInteractive(wanted);
}

void WaylandWindowSystem::watchOutsideClicks(bool watching) {
  if (watching == watching_) return;
  watching_ = watching;
  updateCatcher();
}

void WaylandWindowSystem::updateCatcher() {
  const bool menuShown = std::any_of(menus_.begin(), menus_.end(),
                                     [](const auto& m) { return m->surface != nullptr; });
  // Surfaces of one layer stack in no set order (sway puts the newest
  // lowest): while a menu shows, the panel steps down to the layer below, so
  // that the menu is drawn over it and has the keyboard.
  if (panel_) panel_->setLayer(menuShown ? Layer::top : Layer::overlay);
  const bool wanted = watching_ || menuShown;
  if (wanted == (catcher_ != nullptr)) return;
  if (!wanted) {
    // The role goes before the surface; the widget may be in the middle of
    // handling the very click that closed the shelf.
    catcherSurface_.reset();
    catcher_->deleteLater();
    catcher_ = nullptr;
    return;
  }
  // Made anew each time: a hidden Qt window loses its surface, and with it
  // the role.
  auto* catcher = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  catcher->setObjectName(QStringLiteral("tessel-click-catcher"));
  catcher->setAttribute(Qt::WA_TranslucentBackground);
  catcher->setAttribute(Qt::WA_ShowWithoutActivating);
  LayerSurface::prepare(catcher);
  LayerSurface::Options options;
  // Just below the panel's overlay layer, above every ordinary window.
  options.layer = Layer::top;
  options.anchors = Edge::top | Edge::bottom | Edge::left | Edge::right;
  options.exclusiveZone = -1;  // over bars too
  options.followSize = false;
  options.purpose = "tessel-outside-clicks";
  if (QScreen* screen = QGuiApplication::primaryScreen()) catcher->setGeometry(screen->geometry());
  catcherSurface_ = LayerSurface::attach(catcher, shell_, options);
  if (!catcherSurface_) {
    delete catcher;
    return;
  }
  const QSize size = catcherSurface_->configuredSize();
  if (!size.isEmpty()) catcher->resize(size);
  catcher->show();
  catcher_ = catcher;
}

void WaylandWindowSystem::prepareMenu(QMenu& shown) {
  QMenu* menu = &shown;
  LayerSurface::prepare(menu);
  menu->installEventFilter(this);
  auto entry = std::make_unique<Menu>();
  entry->menu = menu;
  menus_.push_back(std::move(entry));
  connect(menu, &QObject::destroyed, this, [this, menu] {
    std::erase_if(menus_, [menu](const auto& m) { return m->menu == menu || !m->menu; });
    updateCatcher();
  });
}

bool WaylandWindowSystem::eventFilter(QObject* watched, QEvent* event) {
  if (auto* menu = qobject_cast<QMenu*>(watched)) {
    if (event->type() == QEvent::Show) showMenu(menu);
    if (event->type() == QEvent::Hide) menuHidden(menu);
  }
  return false;
}

void WaylandWindowSystem::showMenu(QMenu* menu) {
  for (auto& m : menus_) {
    if (m->menu != menu || m->surface) continue;
    // Placed where Qt put it, from the top left of the screen.
    const QScreen* screen = menu->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const QPoint at = menu->geometry().topLeft() - origin;
    LayerSurface::Options options;
    options.layer = Layer::overlay;
    options.anchors = Edge::top | Edge::left;
    options.margins = QMargins(at.x(), at.y(), 0, 0);
    // Margins count from the screen's corner, not from where bars' zones
    // end (a top bar would push every menu down by its height).
    options.exclusiveZone = -1;
    options.keyboard = true;  // arrow keys and Return, as in any menu
    options.purpose = "tessel-menu";
    m->surface = LayerSurface::attach(menu, shell_, options);
  }
  updateCatcher();
}

void WaylandWindowSystem::menuHidden(QMenu* menu) {
  for (auto& m : menus_) {
    if (m->menu == menu) m->surface.reset();
  }
  updateCatcher();
}

}  // namespace tessel::wayland
