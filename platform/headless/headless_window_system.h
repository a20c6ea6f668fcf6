#pragma once

// The window system where there is no X11: Qt's offscreen platform (the
// tests), or a session Qt reaches some other way. Everything that needs
// the window system declines politely: the hints do nothing, no compositor
// runs, the pointer is Qt's idea of it, no clicks of other programs are
// heard, global keys are refused and drag-outs get no transport of their
// own. The panel's shape is Qt's widget mask, as everywhere.

#include "platform/window_system.h"

namespace tessel::headless {

class WindowSystem final : public tessel::WindowSystem {
 public:
  void applyPanelHints(QWidget& window) override;
  void setBlurBehind(QWidget& window, const QRegion& region) override;
  std::unique_ptr<CompositorWatch> watchCompositor() override;
  PointerState pointer() override;
  std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler) override;
  std::unique_ptr<HotKeyService> makeHotKeyService() override;
  std::vector<FilePromiseTransport*> filePromiseTransports() override;
};

}  // namespace tessel::headless
