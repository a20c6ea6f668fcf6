#pragma once

// Layer surfaces for Qt's own windows. Qt 6.4 can leave a window's
// wl_surface without a role (QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT=1 and
// Qt::BypassWindowManagerHint); the surface is then given the role of a
// zwlr_layer_surface_v1 here, on Qt's connection but on an event queue of our
// own, so that Qt never dispatches our objects' events nor we its.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>

class QScreen;
class QWidget;
class QWindow;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_output;
struct wl_registry;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace tessel::wayland {

enum class Layer { background = 0, bottom = 1, top = 2, overlay = 3 };

// Edges, as the protocol's anchor bits.
enum Edge : unsigned { top = 1, bottom = 2, left = 4, right = 8 };

// The compositor's layer shell on Qt's connection. One per application.
class LayerShell final : public QObject {
  Q_OBJECT

 public:
  // None when Qt does not run on Wayland or the compositor has no layer shell.
  static LayerShell* forApplication();
  ~LayerShell() override;

  wl_display* display() const { return display_; }
  wl_event_queue* queue() const { return queue_; }
  zwlr_layer_shell_v1* shell() const { return shell_; }
  wl_compositor* compositor() const { return compositor_; }

  // Runs the handlers of events already read for our queue; never blocks.
  void dispatchPending();
  // Sends what is queued and waits until the compositor has answered it.
  bool roundtrip();

 private:
  LayerShell(wl_display* display, wl_event_queue* queue);
  static void announced(void* data, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version);
  static void withdrawn(void*, wl_registry*, uint32_t) {}

  wl_display* display_;
  wl_event_queue* queue_;
  wl_registry* registry_ = nullptr;
  zwlr_layer_shell_v1* shell_ = nullptr;
  wl_compositor* compositor_ = nullptr;
};

// The layer-surface role of one top-level widget's surface. Changes are
// committed with the surface's next frame, which Qt commits when it paints:
// a size set here and the buffer of that size arrive together.
class LayerSurface final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    Layer layer = Layer::overlay;
    unsigned anchors = 0;  // Edge bits
    int exclusiveZone = 0;
    bool keyboard = false;
    QMargins margins;
    const char* purpose = "tessel";  // the protocol's namespace
    // Follow the widget's size on every resize.
    bool followSize = true;
    // The output it goes on; none: the compositor's choice (sway's focused
    // output).
    QScreen* screen = nullptr;
  };

  // Marks the widget so that Qt gives its surface no role of its own.
  // Before the widget's native window exists.
  static void prepare(QWidget* widget);

  // Makes the native window, gives its surface the role and waits for the
  // compositor's first configure; none when any of it fails (the widget is
  // then an ordinary role-less window, which no compositor shows).
  static std::unique_ptr<LayerSurface> attach(QWidget* widget, LayerShell& shell,
                                              const Options& options);
  ~LayerSurface() override;

  void setSize(QSize size);
  void setMargins(QMargins margins);
  // Anchors (Edge bits) and margins together, with the next frame.
  void setAnchors(unsigned anchors, QMargins margins);
  void setKeyboardInteractive(bool on);
  // Where the compositor has version 2; committed now.
  void setLayer(Layer layer);
  bool keyboardInteractive() const { return keyboard_; }
  // Where the surface takes pointer input: all of it, or none of it.
  void setTakesInput(bool on);
  // Commits the state now rather than with the next frame.
  void commit();

  bool configured() const { return configured_; }
  QSize configuredSize() const { return configuredSize_; }

 signals:
  void closedByCompositor();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LayerSurface(QWidget* widget, LayerShell& shell, wl_surface* surface,
               zwlr_layer_surface_v1* role);
  static void configure(void* data, zwlr_layer_surface_v1* role, uint32_t serial, uint32_t width,
                        uint32_t height);
  static void closed(void* data, zwlr_layer_surface_v1* role);

  void destroyRole();

  QPointer<QWidget> widget_;
  QPointer<QWindow> window_;
  LayerShell& shell_;
  wl_surface* surface_;
  zwlr_layer_surface_v1* role_;
  bool configured_ = false;
  bool keyboard_ = false;
  Layer layer_ = Layer::overlay;
  unsigned anchors_ = 0;
  QMargins margins_;
  QSize size_;
  QSize configuredSize_;
};

}  // namespace tessel::wayland
