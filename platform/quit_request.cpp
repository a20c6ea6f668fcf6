/*
 * Sends each quit request to the single stored handler, or straight to Qt while none is set;
 * setting one replaces the last.
 */
#include "platform/quit_request.h"

#include <QCoreApplication>

namespace tessel {
namespace {
std::function<void()>& handler() {
  static std::function<void()> h;
  return h;
}
}  // namespace

void setQuitHandler(std::function<void()> h) {
  handler() = std::move(h);
}

void postQuitRequest() {
  if (handler()) {
    handler()();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace tessel
