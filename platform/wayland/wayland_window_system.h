#pragma once

// The window system on a Wayland compositor with the wlroots layer shell
// (sway and the other wlroots compositors, KWin):
//  - the panel is a layer surface on the overlay layer, anchored to the
//    right edge and centred along it (from the top, on the work area, under
//    Plasma), reserving no space, its size following the widget's on every
//    slide step, on the output of the screen the controller chose;
//  - no program sees another's keys: the panel takes the keyboard while a
//    hot key is registered (while the shelf is open), and Escape and Ctrl+Q
//    arrive as its own key events, which go to the same handlers as the
//    X11 service's keys;
//  - no program sees another's clicks: while the shelf asks for outside
//    clicks a transparent layer surface covers the screen just below the
//    panel and takes the click that closes the shelf. That click goes no
//    further: Wayland lets no client hand input on to another;
//  - menus are layer surfaces of their own, placed where Qt put them.

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/wayland/layer_shell.h"
#include "platform/window_system.h"

namespace tessel::wayland {

class LayerShell;
class LayerSurface;
class PanelKeys;

class WaylandWindowSystem final : public QObject, public tessel::WindowSystem {
  Q_OBJECT

 public:
  // None when Qt does not run on Wayland or there is no layer shell.
  static std::unique_ptr<WaylandWindowSystem> open();
  ~WaylandWindowSystem() override;

  void applyPanelHints(QWidget& panel) override;
  // The panel goes on the output of the screen its frame lies on; a layer
  // surface keeps its output, so a move to another is a new surface.
  void placePanel(QWidget& window, const QRect& frame) override;
  // Plasma's panels are not layer surfaces: plasmashell is asked for the
  // room they take (plasma_work_area.h). Elsewhere Qt's.
  QRect workArea(const QScreen& screen) override;
  void setBlurBehind(QWidget& window, const QRegion& region) override;
  // Every Wayland compositor composites.
  std::unique_ptr<CompositorWatch> watchCompositor() override;
  PointerState pointer() override;
  // A surface over the screen for a moment hears where it is (PointerProbe).
  void findPointer(std::function<void(std::optional<QPointF>)> found) override;
  // None: outside clicks come from the catcher (watchOutsideClicks).
  std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) override;
  // The panel's own keys (PanelKeys); this object must outlive the service.
  std::unique_ptr<HotKeyService> makeHotKeyService() override;
  // None: X Direct Save is X11's; KDE's D-Bus promise is added by the program.
  std::vector<FilePromiseTransport*> filePromiseTransports() override;
  void watchOutsideClicks(bool watching) override;
  void prepareMenu(QMenu& menu) override;
  // Receivers read the stored copy itself, from a file URI.

  // For tests: the panel's layer surface and the click catcher's widget.
  LayerSurface* panelSurface() const { return panel_.get(); }
  QWidget* clickCatcher() const { return catcher_.data(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WaylandWindowSystem(LayerShell& shell);
  void keysWanted(bool wanted);
  void showMenu(QMenu* menu);
  void menuHidden(QMenu* menu);
  void updateCatcher();
  LayerSurface::Options panelOptions() const;
  void attachPanel(QWidget* panel, QScreen* screen);

  LayerShell& shell_;
  QPointer<PanelKeys> keys_;
  QPointer<QWidget> panelWidget_;
  std::unique_ptr<LayerSurface> panel_;
  QPointer<QScreen> panelScreen_;  // none: the compositor chose
  // The screen whose work area plasmashell gave last: the panel is then
  // placed from the top, since KWin would centre it on the whole output.
  QPointer<QScreen> plasmaScreen_;
  bool keysWanted_ = false;
  bool watching_ = false;
  QPointer<QWidget> catcher_;
  std::unique_ptr<LayerSurface> catcherSurface_;
  struct Menu;
  std::vector<std::unique_ptr<Menu>> menus_;
};

}  // namespace tessel::wayland
