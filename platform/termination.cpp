/*
 * Keeps one process-wide callback that requestTermination() runs in place of
 * QCoreApplication::quit(); setting an empty function brings the plain quit back.
 */
#include "platform/termination.h"

#include <QCoreApplication>

namespace tessel {
namespace {
std::function<void()>& handler() {
  static std::function<void()> h;
  return h;
}
}  // namespace

void setTerminationHandler(std::function<void()> h) {
  handler() = std::move(h);
}

void requestTermination() {
  if (handler()) {
    handler()();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace tessel
