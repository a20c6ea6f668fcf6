#include "platform/delayed_job.h"

#include <QCoreApplication>
#include <QTimer>
#include <cassert>

namespace tessel {

DelayedJob::DelayedJob(std::function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
}

void DelayedJob::scheduleAfter(std::chrono::milliseconds delay) {
  assert(!state_->scheduled);
  if (state_->scheduled) return;
  state_->scheduled = true;
  // The timer holds the state, not this object, so the work can replace or
  // drop the job that runs it.
  QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), [state = state_] {
    if (state->cancelled || !state->work) return;
    auto work = std::move(state->work);
    work();
  });
}

void DelayedJob::cancel() {
  state_->cancelled = true;
  state_->work = nullptr;
}

bool DelayedJob::isCancelled() const {
  return state_->cancelled;
}

}  // namespace tessel
