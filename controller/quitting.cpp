#include "controller/shelf_controller.h"

namespace tessel {

bool ShelfController::workInFlight() const {
  return pending_ != 0 || !removing_.empty() || !exporting_.empty();
}

ShelfController::QuitReply ShelfController::requestQuit() {
  if (!workInFlight()) return QuitReply::quitNow;
  // From here on no new work is taken and nothing is shown; the end comes
  // when the last copy, deletion or export has reported.
  quitting_ = true;
  return QuitReply::quitLater;
}

void ShelfController::finishQuittingIfReady() {
  if (!quitting_ || workInFlight()) return;
  quitNow();
}

void ShelfController::aboutToQuit() {
  shortcuts_.update(false, false);
  for (const auto& removeMonitor : mouseMonitors_) removeMonitor();
}

// What the platform does with a quit request: ask, then end now or
// wait for finishQuittingIfReady().
void ShelfController::handleQuitRequest() {
  if (ended_) return;
  if (requestQuit() == QuitReply::quitNow) quitNow();
}

void ShelfController::quitNow() {
  // Reports already queued may still be delivered before the loop returns;
  // they must find the program ending, not idle.
  if (ended_) return;
  ended_ = true;
  quitting_ = true;
  aboutToQuit();
  if (endProcess_) endProcess_();
}

}  // namespace tessel
