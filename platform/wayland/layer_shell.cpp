/*
 * Gives a Qt widget's window a layer-shell role over the Wayland connection Qt already holds. The
 * globals are bound once per process on a private event queue, which is served by blocking
 * roundtrips during setup and afterwards just before Qt's event loop sleeps. Attaching creates the
 * role, sends its starting state and waits for the first configure; a widget has to be prepared
 * before that, while it has no native window. Later setters send a change only while the role
 * exists: some commit it at once, others leave it pending until the surface's next commit.
 */
#include "platform/wayland/layer_shell.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

// The protocol names an argument "namespace", which C++ reserves.
#define namespace purpose
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace tessel::wayland {
namespace {

// Caps the version bound: a compositor offering 4 is used at 2, one offering 1 stays at 1, and
// setLayer() then does nothing.
constexpr uint32_t kLayerShellVersion = 2;

// Null on any platform whose name doesn't begin with "wayland"; the prefix test also accepts names
// such as "wayland-egl".
wl_display* qtDisplay() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return nullptr;
  return static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
}

}  // namespace

LayerShell::LayerShell(wl_display* display, wl_event_queue* queue)
    : display_(display), queue_(queue) {}

// The queue goes last, since the proxies destroyed above it are still assigned to it. Members are
// null when setup stopped early, hence the checks.
LayerShell::~LayerShell() {
  if (shell_) zwlr_layer_shell_v1_destroy(shell_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_event_queue_destroy(queue_);
}

// Runs once per global during the roundtrip in forApplication(). Only the first global of each
// kind is bound, so a repeated announcement can't overwrite a proxy and leak it.
void LayerShell::announced(void* data, wl_registry* registry, uint32_t name, const char* interface,
                           uint32_t version) {
  auto* self = static_cast<LayerShell*>(data);
  if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !self->shell_) {
    self->shell_ = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
        registry, name, &zwlr_layer_shell_v1_interface, std::min(version, kLayerShellVersion)));
  } else if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !self->compositor_) {
    self->compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
  }
}

// Tries once per process: after a failure, or once the instance has been destroyed, later calls
// return null without asking the compositor again.
LayerShell* LayerShell::forApplication() {
  static QPointer<LayerShell> instance;
  static bool tried = false;
  if (instance || tried) return instance;
  tried = true;
  wl_display* display = qtDisplay();
  if (!display) return nullptr;

  // On a queue of its own, a roundtrip here runs only our listeners and never re-enters Qt's
  // Wayland handlers.
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* shell = new LayerShell(display, queue);
  // The registry is made through a wrapper of the display that sits on our
  // queue, so that the registry and everything bound from it do too.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  shell->registry_ = wl_display_get_registry(wrapper);
  // The registry has already inherited the queue, so the wrapper is no longer needed.
  wl_proxy_wrapper_destroy(wrapper);
  // Static because libwayland keeps the pointer to the listener and doesn't copy it.
  static const wl_registry_listener listener{&LayerShell::announced, &LayerShell::withdrawn};
  wl_registry_add_listener(shell->registry_, &listener, shell);
  // One roundtrip is enough: the compositor sends its existing globals before it answers the sync
  // that ends the wait.
  if (!shell->roundtrip() || !shell->shell_ || !shell->compositor_) {
    delete shell;
    return nullptr;
  }
  shell->setParent(qApp);
  // Qt's own thread reads the connection and wakes the main loop for its
  // queue; our events are then waiting too, and are run before it sleeps.
  if (auto* dispatcher = QAbstractEventDispatcher::instance(qApp->thread())) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, shell,
            &LayerShell::dispatchPending);
  }
  instance = shell;
  return shell;
}

// Runs events already read into our queue without reading the socket, so it can't block; the flush
// sends any requests their handlers made.
void LayerShell::dispatchPending() {
  wl_display_dispatch_queue_pending(display_, queue_);
  wl_display_flush(display_);
}

bool LayerShell::roundtrip() {
  return wl_display_roundtrip_queue(display_, queue_) >= 0;
}

// The flag keeps Qt from giving the window a shell role of its own; a wl_surface can hold only one
// role, so this must come before attach() creates the native window.
void LayerSurface::prepare(QWidget* widget) {
  widget->setWindowFlag(Qt::BypassWindowManagerHint, true);
}

// Null on any failure, including a compositor that sends no configure; the unique_ptr then takes
// the role down again. The shell must outlive the result, which keeps a reference to it.
std::unique_ptr<LayerSurface> LayerSurface::attach(QWidget* widget, LayerShell& shell,
                                                   const Options& options) {
  if (!widget) return nullptr;
  widget->winId();  // makes the native window and, with it, the surface
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  QWindow* window = widget->windowHandle();
  if (!native || !window) return nullptr;
  auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
  if (!surface) return nullptr;

  // A null output leaves the choice of screen to the compositor.
  wl_output* output = nullptr;
  if (options.screen) {
    output = static_cast<wl_output*>(native->nativeResourceForScreen("output", options.screen));
  }
  zwlr_layer_surface_v1* role = zwlr_layer_shell_v1_get_layer_surface(
      shell.shell(), surface, output, static_cast<uint32_t>(options.layer), options.purpose);
  std::unique_ptr<LayerSurface> layer(new LayerSurface(widget, shell, surface, role));
  static const zwlr_layer_surface_v1_listener listener{&LayerSurface::configure,
                                                       &LayerSurface::closed};
  // The role inherits the shell's queue, so the roundtrip below delivers its first configure. The
  // raw pointer stays valid because the destructor destroys the role.
  zwlr_layer_surface_v1_add_listener(role, &listener, layer.get());
  zwlr_layer_surface_v1_set_anchor(role, options.anchors);
  zwlr_layer_surface_v1_set_exclusive_zone(role, options.exclusiveZone);
  zwlr_layer_surface_v1_set_margin(role, options.margins.top(), options.margins.right(),
                                   options.margins.bottom(), options.margins.left());
  zwlr_layer_surface_v1_set_keyboard_interactivity(role, options.keyboard ? 1 : 0);
  layer->keyboard_ = options.keyboard;
  layer->anchors_ = options.anchors;
  layer->margins_ = options.margins;
  layer->layer_ = options.layer;
  // The role must go before the surface does.
  window->installEventFilter(layer.get());
  layer->window_ = window;
  if (options.followSize) {
    // Recorded so that a resize event repeating this size sends nothing.
    layer->size_ = widget->size();
    zwlr_layer_surface_v1_set_size(role, layer->size_.width(), layer->size_.height());
    widget->installEventFilter(layer.get());
  } else {
    // Zero lets the compositor choose the size, which the protocol allows only in a dimension
    // anchored to both opposite edges.
    zwlr_layer_surface_v1_set_size(role, 0, 0);
  }
  // The first commit carries no buffer: it asks for the first configure,
  // which must come before any buffer is attached.
  wl_surface_commit(surface);
  if (!shell.roundtrip() || !layer->configured_) return nullptr;
  return layer;
}

LayerSurface::LayerSurface(QWidget* widget, LayerShell& shell, wl_surface* surface,
                           zwlr_layer_surface_v1* role)
    : widget_(widget), shell_(shell), surface_(surface), role_(role) {}

LayerSurface::~LayerSurface() {
  destroyRole();
}

void LayerSurface::configure(void* data, zwlr_layer_surface_v1* role, uint32_t serial,
                             uint32_t width, uint32_t height) {
  auto* self = static_cast<LayerSurface*>(data);
  // Acknowledged at once; the commit that answers it is Qt's next frame.
  zwlr_layer_surface_v1_ack_configure(role, serial);
  self->configured_ = true;
  self->configuredSize_ = QSize(int(width), int(height));
}

// Only reports the closing; the role stays until this object or the native window goes.
void LayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
  emit static_cast<LayerSurface*>(data)->closedByCompositor();
}

// Returns false throughout, so Qt still handles the events it watches here.
bool LayerSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && event->type() == QEvent::Resize) {
    setSize(static_cast<QResizeEvent*>(event)->size());
  } else if (watched == window_ && event->type() == QEvent::PlatformSurface &&
             static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                 QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
    destroyRole();
  }
  return false;
}

// Reached from both the event filter and the destructor, so a second call must be harmless.
// Clearing role_ also turns the setters into no-ops.
void LayerSurface::destroyRole() {
  if (!role_) return;
  zwlr_layer_surface_v1_destroy(role_);
  role_ = nullptr;
  wl_display_flush(shell_.display());
}

// An empty size is ignored, as a zero would hand that dimension to the compositor. There is no
// commit here: the new size applies with the surface's next one, normally Qt's frame at that size.
void LayerSurface::setSize(QSize size) {
  if (!role_ || size == size_ || size.isEmpty()) return;
  size_ = size;
  zwlr_layer_surface_v1_set_size(role_, size.width(), size.height());
  wl_display_flush(shell_.display());
}

void LayerSurface::setMargins(QMargins margins) {
  if (!role_) return;
  zwlr_layer_surface_v1_set_margin(role_, margins.top(), margins.right(), margins.bottom(),
                                   margins.left());
}

void LayerSurface::setAnchors(unsigned anchors, QMargins margins) {
  if (!role_ || (anchors == anchors_ && margins == margins_)) return;
  anchors_ = anchors;
  margins_ = margins;
  zwlr_layer_surface_v1_set_anchor(role_, anchors);
  zwlr_layer_surface_v1_set_margin(role_, margins.top(), margins.right(), margins.bottom(),
                                   margins.left());
  wl_display_flush(shell_.display());
}

void LayerSurface::setKeyboardInteractive(bool on) {
  if (!role_ || on == keyboard_) return;
  keyboard_ = on;
  zwlr_layer_surface_v1_set_keyboard_interactivity(role_, on ? 1 : 0);
  // Nothing may be painted for a while: the change is committed now.
  commit();
}

// Moving an existing surface between layers needs version 2 of the protocol; sending the request
// on an older object would be a protocol error that ends the whole connection.
void LayerSurface::setLayer(Layer layer) {
  if (!role_ || layer == layer_ ||
      zwlr_layer_surface_v1_get_version(role_) < ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION) {
    return;
  }
  layer_ = layer;
  zwlr_layer_surface_v1_set_layer(role_, static_cast<uint32_t>(layer));
  commit();
}

// When off, the region stays empty and pointer and touch input falls through to whatever lies
// beneath. When on, a square of 1073741823 units from the origin covers any real surface, so later
// resizes need no update.
void LayerSurface::setTakesInput(bool on) {
  if (!role_) return;
  wl_region* region = wl_compositor_create_region(shell_.compositor());
  if (on) wl_region_add(region, 0, 0, INT32_MAX / 2, INT32_MAX / 2);
  wl_surface_set_input_region(surface_, region);
  // The surface has taken a copy of the region, so it can go before the commit.
  wl_region_destroy(region);
  commit();
}

// Applies everything pending on the surface, including sizes, margins or anchors set earlier
// without a commit, and flushes so that it doesn't wait for the event loop.
void LayerSurface::commit() {
  if (!role_) return;
  wl_surface_commit(surface_);
  wl_display_flush(shell_.display());
}

}  // namespace tessel::wayland
