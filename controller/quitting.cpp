#include "controller/shelf_controller.h"
#include "panel_view/shelf_view.h"

namespace tessel {

ShelfController::QuitReply ShelfController::requestQuit() {
  if (!transfers_.inFlight()) return QuitReply::quitNow;
  // From here on no new work is taken and nothing is shown; the end comes
  // when the last copy, deletion or export has reported.
  beginQuitting();
  return QuitReply::quitLater;
}

void ShelfController::beginQuitting() {
  state_.beginQuitting();
  shelf_->setReceiving(false);
}

void ShelfController::finishQuittingIfReady() {
  if (!state_.quitting() || transfers_.inFlight()) return;
  quitNow();
}

void ShelfController::aboutToQuit() {
  shortcuts_.update(false, false);
  mouseMonitors_.clear();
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
  beginQuitting();
  aboutToQuit();
  if (endProcess_) endProcess_();
}

}  // namespace tessel
