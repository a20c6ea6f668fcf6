#pragma once

#include <QPointF>

namespace tessel {

// Where the pointer is and which buttons are held, asked of the window
// system itself: while another program's drag holds the pointer our own
// event queue knows neither.
struct PointerState {
  QPointF position;  // global coordinates, origin top left
  bool anyButtonDown = false;
  // False where only what happens over the program's own windows is seen
  // (a Wayland client): the position is then where the pointer last left
  // them.
  bool seenEverywhere = true;
};

}  // namespace tessel
