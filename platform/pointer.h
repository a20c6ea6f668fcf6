#pragma once

#include <QPointF>

namespace tessel {

// Where the pointer is and which buttons are held, asked of the window
// system itself: while another program's drag holds the pointer our own
// event queue knows neither.
struct PointerState {
  QPointF position;  // global coordinates, origin top left
  bool anyButtonDown = false;
};

}  // namespace tessel
