#pragma once

#include <QPointF>
#include <cstdint>
#include <functional>
#include <memory>

class QWindow;

namespace tessel {

// The mouse events the shelf watches to recognise a click outside it.
enum class MouseEventType { leftDown, leftUp, rightDown, rightUp, leftDragged, rightDragged };

struct MouseEvent {
  MouseEventType type = MouseEventType::leftDown;
  int buttonNumber = 0;    // 0 left, 1 right
  QPointF globalPosition;  // Qt's global coordinates: origin top left of the virtual screen
  // The program's window the event belongs to (local events); none for
  // events of other programs.
  QWindow* window = nullptr;
  // The window system's time of the event in milliseconds, the same for a
  // press whichever monitor reports it; 0 when unknown.
  std::uint32_t time = 0;
};

using MouseHandler = std::function<void(const MouseEvent&)>;

// An installed monitor; destroying it removes it. Monitors only watch:
// every event still goes where it was going. The window system hands out
// the global one (WindowSystem::addGlobalMouseMonitor), for other programs'
// windows; the local one is Qt's own.
class MouseMonitor {
 public:
  virtual ~MouseMonitor() = default;
};

// Events of the program's own windows, from an application-wide event
// filter: each event once, with the window it belongs to. Needs the
// application object.
std::unique_ptr<MouseMonitor> addLocalMouseMonitor(MouseHandler handler);

}  // namespace tessel
