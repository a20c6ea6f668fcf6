#pragma once

// What the views and the controller need from the window system, in one
// place: the panel's hints and shape, blur behind it, the compositor, the
// pointer, mouse clicks in other programs, global keys and the drag-out
// transports that speak the window system's own protocol. One
// implementation is chosen when the program starts and handed down; the
// layers above never ask which one runs. Main thread only; needs the
// application object.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/compositor.h"
#include "platform/file_drag_offer.h"
#include "platform/file_promise.h"
#include "platform/hotkeys.h"
#include "platform/mouse_monitor.h"
#include "platform/pointer.h"

class QMenu;
class QRect;
class QRegion;
class QScreen;
class QWidget;

namespace tessel {

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Tells the window manager that a top-level widget is the shelf's panel:
  // no taskbar or pager entry, above other windows, on every desktop, a
  // utility window, never given the input focus. Call it once the widget's
  // window flags are final and before it is first shown (Qt rewrites the
  // window type whenever the flags change).
  virtual void applyPanelHints(QWidget& window) = 0;

  // The part of the panel that is drawn and takes the pointer and drops,
  // in the widget's coordinates; elsewhere the desktop behind shows and
  // gets the clicks. An empty region leaves one pixel, not the whole
  // window. The default is Qt's widget mask, which every platform has.
  virtual void setPanelShape(QWidget& window, const QRegion& shape);

  // The part of the screen that panels and bars leave free, in Qt's global
  // coordinates. The default is Qt's (QScreen::availableGeometry).
  virtual QRect workArea(const QScreen& screen);

  // Puts the panel at `frame`, in Qt's global coordinates, where the
  // window system lets it stand. The default is Qt's setGeometry.
  virtual void placePanel(QWidget& window, const QRect& frame);

  // Shows a top-level window of the program and brings it to the front
  // with the focus: restored where it was when a window manager or a
  // taskbar has minimised it. The default is Qt's.
  virtual void bringToFront(QWidget& window);

  // Whether another client (the window manager's kill, `xdotool
  // windowclose`) destroyed the native window under a live top-level
  // widget: Qt does not notice, and showing the widget again shows nothing.
  // The default: never.
  virtual bool nativeWindowLost(const QWidget& window);

  // Asks a compositor that can (KWin) to blur what lies behind the region
  // of the window, in the widget's coordinates; an empty region asks for
  // no blur. Nothing happens where no compositor listens.
  virtual void setBlurBehind(QWidget& window, const QRegion& region) = 0;

  // A watch of the compositing manager, asked when it is made.
  virtual std::unique_ptr<CompositorWatch> watchCompositor() = 0;

  // The pointer as the window system sees it now.
  virtual PointerState pointer() = 0;

  // Events of other programs' windows (and of the desktop). A press over
  // one of the program's own windows, and the drags and release that
  // follow it, are left to the local monitor (addLocalMouseMonitor), so no
  // event is seen twice. Wheel turns are not clicks and are ignored. None
  // when the window system offers no such events.
  virtual std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) = 0;

  // The system-wide keys; one that declines every request where there are
  // none.
  virtual std::unique_ptr<HotKeyService> makeHotKeyService() = 0;

  // The file-promise transports of the window system's own drag protocol,
  // in the order a drag offers them; they live as long as this object.
  virtual std::vector<FilePromiseTransport*> filePromiseTransports() = 0;

  // The stored file on a drag-out, offered per receiver; it lives as long
  // as this object. None where the drag protocol cannot tell receivers
  // apart: a drag then offers the file to every receiver.
  virtual FileDragOffer* fileDragOffer() { return nullptr; }

  // Where other programs' clicks cannot be watched (no global mouse
  // monitor), the one that closes the shelf can be caught while the shelf
  // asks for it. The default does nothing.
  virtual void watchOutsideClicks(bool watching);

  // Where the pointer is now, told to `found` once known (perhaps at once);
  // none when it cannot be found. The default: the pointer's position where
  // it is seen everywhere, else none.
  virtual void findPointer(std::function<void(std::optional<QPointF>)> found);

  // A menu of the program's own, so that it opens where it was asked to;
  // before the menu is first shown. The default does nothing.
  virtual void prepareMenu(QMenu& menu);
};

}  // namespace tessel
