#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <chrono>

#include "controller/shelf_controller.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "desktop/desktop_settings.h"

namespace tessel {
namespace {

double uptimeSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Window positions are whole pixels; the right edge is rounded on its own so
// that the panel always ends exactly on the screen's edge.
QRect pixelFrame(const QRectF& frame) {
  const int left = qRound(frame.left());
  const int top = qRound(frame.top());
  return QRect(QPoint(left, top), QPoint(qRound(frame.right()) - 1, qRound(frame.bottom()) - 1));
}

}  // namespace

bool ShelfController::reduceMotion() const {
  if (reduceMotion_) return reduceMotion_();
  return desktop_ && desktop_->reduceMotion();
}

void ShelfController::position(bool animated, bool openingForDrop) {
  updateShortcuts();
  emit positioned(animated, openingForDrop);
  QScreen* screen = currentScreen();
  // No screen: neither the panel nor a running slide is touched.
  if (!screen) return;

  const bool open = isOpen();
  const QSizeF size = open ? QSizeF(shelf_->idealWidth(), shelf_->idealHeight())
                           : QSizeF(kClosedPanelWidth, kClosedPanelHeight);
  const QRectF target = panelFrame(screen->geometry(), screen->availableGeometry(), size);

  // A new placement always stops a running slide where it stands.
  if (animation_) {
    animation_->stop();
    animation_->deleteLater();
    animation_ = nullptr;
  }
  slide_.reset();

  const QRectF current = QRectF(panel_->geometry());
  if (animated && !reduceMotion() && pixelFrame(target) != pixelFrame(current)) {
    slide_ = Slide{current,        target, openingForDrop ? kDropSlideDuration : kSlideDuration,
                   openingForDrop, open,   std::nullopt};
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    // 8 ms is the nearest whole millisecond to 1/120 s; progress comes from
    // the clock, so the rounding does not change the slide's length.
    timer->setInterval(std::chrono::milliseconds(8));
    connect(timer, &QTimer::timeout, this, &ShelfController::tickSlide);
    animation_ = timer;
    timer->start();
    return;
  }
  panel_->setGeometry(pixelFrame(target));
  shelf_->updateReveal(open ? 1 : 0);
}

void ShelfController::tickSlide() {
  if (!slide_) return;
  const SlideStep step = tick(*slide_, uptime_ ? uptime_() : uptimeSeconds());
  // The reveal follows the width and is set before the frame.
  shelf_->updateReveal(step.reveal);
  panel_->setGeometry(pixelFrame(step.frame));
  if (step.finalReveal) {
    if (animation_) {
      animation_->stop();
      animation_->deleteLater();
      animation_ = nullptr;
    }
    slide_.reset();
    shelf_->updateReveal(*step.finalReveal);
  }
}

void ShelfController::screensChanged() {
  screen_ = QGuiApplication::primaryScreen();
  render();
  position(false, false);
}

}  // namespace tessel
