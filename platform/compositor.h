#pragma once

// Whether a compositing manager runs on the display: only then does the
// window system show partial transparency; without one a translucent pixel
// shows its premultiplied, darkened colour.

#include <QObject>

namespace tessel {

// Follows the compositing manager and reports each change: one that starts
// or stops, or one that replaces another (which is no change). This base
// reports what it was made with and never changes: the answer of a window
// system without compositing, or whose compositing cannot be observed.
class CompositorWatch : public QObject {
  Q_OBJECT

 public:
  explicit CompositorWatch(bool running = false, QObject* parent = nullptr);
  ~CompositorWatch() override;

  bool running() const { return running_; }

 signals:
  void changed(bool running);

 protected:
  // Records the new state; emits changed() when it differs.
  void set(bool running);

 private:
  bool running_;
};

}  // namespace tessel
