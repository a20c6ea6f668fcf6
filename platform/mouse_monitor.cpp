#include "platform/mouse_monitor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <optional>

namespace tessel {
namespace {

std::optional<MouseEventType> typeOf(const QMouseEvent& e) {
  const bool left = e.button() == Qt::LeftButton;
  const bool right = e.button() == Qt::RightButton;
  switch (e.type()) {
    case QEvent::MouseButtonPress:
      if (left) return MouseEventType::leftDown;
      if (right) return MouseEventType::rightDown;
      return std::nullopt;
    case QEvent::MouseButtonRelease:
      if (left) return MouseEventType::leftUp;
      if (right) return MouseEventType::rightUp;
      return std::nullopt;
    case QEvent::MouseMove:
      if (e.buttons() & Qt::LeftButton) return MouseEventType::leftDragged;
      if (e.buttons() & Qt::RightButton) return MouseEventType::rightDragged;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

int buttonNumberOf(MouseEventType type) {
  switch (type) {
    case MouseEventType::rightDown:
    case MouseEventType::rightUp:
    case MouseEventType::rightDragged:
      return 1;
    default:
      return 0;
  }
}

// Qt hands a mouse event first to its window, then to the widget under it
// and on up through the widget's parents; the application's filters see
// every step. Taking the window's step alone sees each event once. A double
// click arrives as a press followed by a separate double-click event, which
// is left out for the same reason.
class LocalMouseMonitor final : public QObject, public MouseMonitor {
 public:
  explicit LocalMouseMonitor(MouseHandler handler) : handler_(std::move(handler)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto t = event->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
         t == QEvent::MouseMove) &&
        watched->isWindowType()) {
      const auto& e = static_cast<const QMouseEvent&>(*event);
      if (const auto type = typeOf(e)) {
        handler_(MouseEvent{*type, buttonNumberOf(*type), e.globalPosition(),
                            static_cast<QWindow*>(watched),
                            static_cast<std::uint32_t>(e.timestamp())});
      }
    }
    return false;  // only watching
  }

 private:
  MouseHandler handler_;
};

}  // namespace

std::unique_ptr<MouseMonitor> addLocalMouseMonitor(MouseHandler handler) {
  if (!QCoreApplication::instance()) return nullptr;
  return std::make_unique<LocalMouseMonitor>(std::move(handler));
}

}  // namespace tessel
