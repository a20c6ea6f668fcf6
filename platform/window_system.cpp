/*
 * Plain Qt fallbacks for platforms that override nothing; findPointer alone builds on another
 * virtual, the platform's own pointer().
 */
#include "platform/window_system.h"

#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace tessel {

void WindowSystem::setPanelShape(QWidget& window, const QRegion& shape) {
  // An empty mask is no mask: the whole window would show.
  window.setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
}

QRect WindowSystem::workArea(const QScreen& screen) {
  return screen.availableGeometry();
}

void WindowSystem::placePanel(QWidget& window, const QRect& frame) {
  window.setGeometry(frame);
}

void WindowSystem::watchOutsideClicks(bool) {}

void WindowSystem::prepareMenu(QMenu&) {}

// Calls `found` before returning, so whatever the callback uses must be ready beforehand.
void WindowSystem::findPointer(std::function<void(std::optional<QPointF>)> found) {
  const PointerState now = pointer();
  found(now.seenEverywhere ? std::optional<QPointF>(now.position) : std::nullopt);
}

bool WindowSystem::nativeWindowLost(const QWidget&) {
  return false;
}

void WindowSystem::bringToFront(QWidget& window) {
  // Clears only the minimised bit, so a maximised window comes back maximised. A hidden window
  // stays hidden until show(), which therefore precedes activation.
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace tessel
