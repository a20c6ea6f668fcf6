#pragma once

// Moving the panel: a jump to its frame, or a slide there on a 1/120 s
// timer. It knows the panel only through three calls, so that it can be
// driven without widgets.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

#include "controller/slide.h"

class QTimer;

namespace tessel {

class Motion : public QObject {
  Q_OBJECT

 public:
  struct Panel {
    std::function<QRect()> frame;
    std::function<void(const QRect&)> setFrame;
    // How far the card shows, 0 to 1; set before each frame.
    std::function<void(double)> setReveal;
  };

  explicit Motion(Panel panel, QObject* parent = nullptr);
  ~Motion() override;

  // Puts the panel at `target` (open: the card shows there), sliding when
  // `animated` and it is not already there. A running slide stops where it
  // stands.
  void moveTo(const QRectF& target, bool open, bool animated, bool forDrop);

  // One frame of the running slide; the timer calls it.
  void tick();
  void stop();

  bool isSliding() const { return slide_.has_value(); }
  const std::optional<Slide>& slide() const { return slide_; }

  // The slide's clock in seconds; none: the steady clock.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

  // Window positions are whole pixels; the right edge is rounded on its own
  // so that the panel always ends exactly on the screen's edge.
  static QRect pixelFrame(const QRectF& frame);

 private:
  void stopTimer();

  Panel panel_;
  QPointer<QTimer> timer_;
  std::optional<Slide> slide_;
  std::function<double()> clock_;
};

}  // namespace tessel
