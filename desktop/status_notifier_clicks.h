#pragma once

// Where a StatusNotifierItem host says the tray icon was clicked. A host
// passes the click's screen position with Activate, SecondaryActivate and
// ContextMenu; Qt's tray icon drops it and reports only the click. Where
// the program cannot see the pointer outside its own windows (Wayland),
// that position is the only word of where the icon is, and the tray menu
// opens there. Main thread only.

#include <QPoint>
#include <optional>

namespace tessel {

// Starts listening, once per process; needs the application object.
void watchStatusNotifierClicks();

// The position the host passed with its last click, once: the next call
// returns none until another click. None also when the host gave no
// position (0, 0, as hosts do for a click from the keyboard).
std::optional<QPoint> takeStatusNotifierClick();

}  // namespace tessel
