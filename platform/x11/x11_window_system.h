#pragma once

// The window system of an X11 session: EWMH hints and KWin's blur on Qt's
// own xcb connection, the compositor's selection, global keys and raw
// mouse events on private connections, and X Direct Save and the stored
// file, offered per receiver, for drag-outs.
// No xcb type shows here: the program sees only the seam.

#include <memory>

#include "platform/window_system.h"

namespace tessel::x11 {

class DirectSaveTransport;
class PanelPlacement;

class WindowSystem final : public tessel::WindowSystem {
 public:
  WindowSystem();
  ~WindowSystem() override;

  void applyPanelHints(QWidget& window) override;
  void placePanel(QWidget& window, const QRect& frame) override;
  QRect workArea(const QScreen& screen) override;
  void bringToFront(QWidget& window) override;
  void setPanelShape(QWidget& window, const QRegion& shape) override;
  bool nativeWindowLost(const QWidget& window) override;
  void setBlurBehind(QWidget& window, const QRegion& region) override;
  std::unique_ptr<tessel::CompositorWatch> watchCompositor() override;
  PointerState pointer() override;
  std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) override;
  std::unique_ptr<tessel::HotKeyService> makeHotKeyService() override;
  std::vector<FilePromiseTransport*> filePromiseTransports() override;
  FileDragOffer* fileDragOffer() override;

 private:
  std::unique_ptr<DirectSaveTransport> directSave_;
  std::unique_ptr<PanelPlacement> placement_;
};

}  // namespace tessel::x11
