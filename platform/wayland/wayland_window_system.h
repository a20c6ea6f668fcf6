#pragma once

// The window system on a Wayland compositor with the wlroots layer shell
// (sway and the other wlroots compositors, KWin):
//  - the panel is a layer surface on the overlay layer, anchored to the
//    right edge and centred along it, reserving no space, its size following
//    the widget's on every slide step;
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
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/wayland/panel_window_system.h"

namespace tessel::wayland {

class LayerShell;
class LayerSurface;
class PanelKeys;

class WaylandWindowSystem final : public QObject, public PanelWindowSystem {
  Q_OBJECT

 public:
  // None when Qt does not run on Wayland or there is no layer shell.
  static std::unique_ptr<WaylandWindowSystem> open();
  ~WaylandWindowSystem() override;

  void applyPanelWindowHints(QWidget* panel) override;
  void setBlurBehind(QWidget* window, const QRegion& region) override;
  bool compositorRunning() const override { return true; }
  PointerState queryPointer() override;
  std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) override;
  void watchOutsideClicks(bool watching) override;
  HotKeyService& hotKeys() override;
  void prepareMenu(QMenu* menu) override;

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

  LayerShell& shell_;
  std::unique_ptr<PanelKeys> keys_;
  QPointer<QWidget> panelWidget_;
  std::unique_ptr<LayerSurface> panel_;
  bool keysWanted_ = false;
  bool watching_ = false;
  QPointer<QWidget> catcher_;
  std::unique_ptr<LayerSurface> catcherSurface_;
  struct Menu;
  std::vector<std::unique_ptr<Menu>> menus_;
};

}  // namespace tessel::wayland
