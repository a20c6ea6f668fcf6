#pragma once

#include <memory>

#include "platform/compositor.h"

namespace tessel::x11 {

// A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH)
// while it runs. Asks the display now; false without one.
bool compositorRunning();

// Follows the selection's owner through XFixes on a private connection;
// where XFixes is missing, only screen changes make it ask again.
class CompositorWatch final : public tessel::CompositorWatch {
  Q_OBJECT

 public:
  CompositorWatch();
  ~CompositorWatch() override;

 private:
  void recheck();

  struct Selection;
  std::unique_ptr<Selection> selection_;
};

}  // namespace tessel::x11
