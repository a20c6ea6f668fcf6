#include "controller/shelf_controller.h"
#include "panel_view/shelf_view.h"

namespace tessel {

// Asked by every quit request (the menu, Ctrl+Q, a signal, the session,
// `tessel --quit`), as a window is asked whether it may close: yes when
// nothing is in flight. Otherwise no, and from here on no new work is taken
// and nothing is shown; the end comes when the last copy, deletion or export
// has reported.
bool ShelfController::mayQuit() {
  if (!transfers_.inFlight()) return true;
  beginQuitting();
  return false;
}

void ShelfController::beginQuitting() {
  state_.beginQuitting();
  shelf_->setReceiving(false);
}

void ShelfController::finishQuittingIfReady() {
  if (!state_.quitting() || transfers_.inFlight()) return;
  endProgram();
}

void ShelfController::handleQuitRequest() {
  if (ended_) return;
  if (mayQuit()) endProgram();
}

void ShelfController::endProgram() {
  // Reports already queued may still be delivered before the loop returns;
  // they must find the program ending, not idle.
  if (ended_) return;
  ended_ = true;
  beginQuitting();
  if (endProcess_) endProcess_();
}

// The event loop has ended (QCoreApplication::aboutToQuit): the keys and the
// clicks of other programs go back to the desktop before the program takes
// its windows down.
void ShelfController::letGoOfTheDesktop() {
  shortcuts_.update(false, false);
  mouseMonitors_.clear();
}

}  // namespace tessel
