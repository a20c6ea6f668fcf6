#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tessel {

// Work queued on the main thread's event loop to run once, later, unless it
// is cancelled first. Like a dispatch work item, letting go of the object
// does not cancel it: only cancel() does. Main thread only.
class DelayedJob {
 public:
  explicit DelayedJob(std::function<void()> work);

  // Queues the work to run `delay` from now. At most once per job.
  void scheduleAfter(std::chrono::milliseconds delay);

  // The work will not run (if it has not run yet); the job stays cancelled.
  void cancel();
  bool isCancelled() const;

 private:
  struct State {
    std::function<void()> work;
    bool cancelled = false;
    bool scheduled = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tessel
