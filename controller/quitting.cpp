#include "controller/app_delegate.h"

namespace tessel {

bool AppDelegate::workInFlight() const {
  return pending_ != 0 || !removing_.empty() || !exporting_.empty();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
  if (!workInFlight()) return TerminateReply::TerminateNow;
  // From here on no new work is taken and nothing is shown; the end comes
  // when the last copy, deletion or export has reported.
  quitting_ = true;
  return TerminateReply::TerminateLater;
}

void AppDelegate::finishQuittingIfReady() {
  if (!quitting_ || workInFlight()) return;
  terminate();
}

void AppDelegate::applicationWillTerminate() {
  shortcuts_.update(false, false);
  for (const auto& removeMonitor : mouseMonitors_) removeMonitor();
}

// What the platform does with a termination request: ask, then end now or
// wait for finishQuittingIfReady().
void AppDelegate::terminationRequested() {
  if (terminated_) return;
  if (applicationShouldTerminate() == TerminateReply::TerminateNow) terminate();
}

void AppDelegate::terminate() {
  // Reports already queued may still be delivered before the loop returns;
  // they must find the program ending, not idle.
  if (terminated_) return;
  terminated_ = true;
  quitting_ = true;
  applicationWillTerminate();
  if (endProcess_) endProcess_();
}

}  // namespace tessel
