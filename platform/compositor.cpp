/*
 * Keeps one flag for compositing and signals only when it flips.
 */
#include "platform/compositor.h"

namespace tessel {

CompositorWatch::CompositorWatch(bool running, QObject* parent)
    : QObject(parent), running_(running) {}

CompositorWatch::~CompositorWatch() = default;

void CompositorWatch::set(bool running) {
  if (running == running_) return;
  // Stored before emitting, so directly connected slots reading running() get the new state.
  running_ = running;
  emit changed(running);
}

}  // namespace tessel
