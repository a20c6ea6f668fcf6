#pragma once

// Whether a compositing manager runs on the display: only then does X show
// partial transparency; without one a translucent pixel shows its
// premultiplied, darkened colour. A compositing manager owns the selection
// _NET_WM_CM_S<screen> (EWMH) while it runs.

#include <QObject>
#include <memory>

namespace tessel {

// Asks the display now. False when the platform is not X11.
bool compositorRunning();

// Follows the selection's owner and reports each change: a compositor that
// starts or stops, or one that replaces another (which is no change).
// On a platform other than X11 it reports false and never changes.
class CompositorWatch : public QObject {
  Q_OBJECT

 public:
  explicit CompositorWatch(QObject* parent = nullptr);
  ~CompositorWatch() override;

  bool running() const { return running_; }

 signals:
  void changed(bool running);

 private:
  void set(bool running);
  void recheck();

  struct Selection;
  std::unique_ptr<Selection> selection_;
  bool running_ = false;
};

}  // namespace tessel
