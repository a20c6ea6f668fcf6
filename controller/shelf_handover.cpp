#include "controller/app_delegate.h"

namespace tessel {

// The views are wired in separately; until then these hand-over points only
// announce themselves, so that the state logic around them runs in full.

void AppDelegate::render() { emit rendered(); }

void AppDelegate::position(bool animated, bool openingForDrop) {
  // Every placement first brings the hot keys in line with the state.
  updateShortcuts();
  emit positioned(animated, openingForDrop);
}

}  // namespace tessel
