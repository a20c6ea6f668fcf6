#pragma once

#include <QPointF>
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
};

using MouseHandler = std::function<void(const MouseEvent&)>;

// An installed monitor; destroying it removes it. Monitors only watch:
// every event still goes where it was going.
class MouseMonitor {
 public:
  virtual ~MouseMonitor() = default;
};

// Events of other programs' windows (and of the desktop): raw button
// events of the window system, with the pointer position asked for each.
// A press over one of the program's own windows, and the drags and release
// that follow it, are left to the local monitor, so no event is seen twice
// (a release goes where its press went). Wheel turns are not clicks and are
// ignored. None when the window system offers no such events (not X11, or
// no XInput 2).
std::unique_ptr<MouseMonitor> addGlobalMouseMonitor(MouseHandler handler);

// Events of the program's own windows, from an application-wide event
// filter: each event once, with the window it belongs to. Needs the
// application object.
std::unique_ptr<MouseMonitor> addLocalMouseMonitor(MouseHandler handler);

}  // namespace tessel
