#pragma once

// What the shelf asks of the window system, in the shape of the X11
// services in platform/ (panel hints and shape, blur, the pointer, the
// global mouse monitor, hot keys), plus the two things only a compositor
// without global input needs told: when clicks outside the shelf matter,
// and which windows are menus.

#include <memory>

#include "platform/mouse_monitor.h"
#include "platform/pointer.h"

class QMenu;
class QRegion;
class QWidget;

namespace tessel {

class HotKeyService;

class PanelWindowSystem {
 public:
  virtual ~PanelWindowSystem() = default;

  // The panel's role: at the screen's right edge, above other windows, no
  // taskbar entry, no focus. Before the panel is first shown.
  virtual void applyPanelWindowHints(QWidget* panel) = 0;
  virtual void setBlurBehind(QWidget* window, const QRegion& region) = 0;
  // Whether the translucent parts of a window show what lies behind them.
  virtual bool compositorRunning() const = 0;

  virtual PointerState queryPointer() = 0;
  // None where other programs' clicks cannot be watched.
  virtual std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) = 0;
  // Where outside clicks cannot be watched, they can be caught while the
  // shelf asks for them; a no-op elsewhere.
  virtual void watchOutsideClicks(bool watching) = 0;

  // Escape and Ctrl+Q while the shelf is open.
  virtual HotKeyService& hotKeys() = 0;

  // A menu of the program's own, so that it opens where it was asked to.
  // Before the menu is first shown.
  virtual void prepareMenu(QMenu* menu) = 0;
};

}  // namespace tessel
