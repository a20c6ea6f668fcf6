#include "controller/motion.h"

#include <QTimer>
#include <chrono>

namespace tessel {
namespace {

double uptimeSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Motion::Motion(Panel panel, QObject* parent) : QObject(parent), panel_(std::move(panel)) {}

Motion::~Motion() {
  stopTimer();
}

QRect Motion::pixelFrame(const QRectF& frame) {
  const int left = qRound(frame.left());
  const int top = qRound(frame.top());
  return QRect(QPoint(left, top), QPoint(qRound(frame.right()) - 1, qRound(frame.bottom()) - 1));
}

void Motion::moveTo(const QRectF& target, bool open, bool animated, bool forDrop) {
  stop();
  const QRectF current = QRectF(panel_.frame());
  if (animated && pixelFrame(target) != pixelFrame(current)) {
    slide_ = Slide{current, target, forDrop ? kDropSlideDuration : kSlideDuration,
                   forDrop, open,   std::nullopt};
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    // 8 ms is the nearest whole millisecond to 1/120 s; progress comes from
    // the clock, so the rounding does not change the slide's length.
    timer->setInterval(std::chrono::milliseconds(8));
    connect(timer, &QTimer::timeout, this, &Motion::tick);
    timer_ = timer;
    timer->start();
    return;
  }
  panel_.setFrame(pixelFrame(target));
  panel_.setReveal(open ? 1 : 0);
}

void Motion::tick() {
  if (!slide_) return;
  const SlideStep step = tessel::tick(*slide_, clock_ ? clock_() : uptimeSeconds());
  // The reveal follows the width and is set before the frame.
  panel_.setReveal(step.reveal);
  panel_.setFrame(pixelFrame(step.frame));
  if (step.finalReveal) {
    stop();
    panel_.setReveal(*step.finalReveal);
  }
}

void Motion::stop() {
  stopTimer();
  slide_.reset();
}

void Motion::stopTimer() {
  if (!timer_) return;
  timer_->stop();
  timer_->deleteLater();
  timer_ = nullptr;
}

}  // namespace tessel
