#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class QThreadPool;

namespace tessel {

// Where background jobs go. The controller posts every copy into the store
// and every deletion to one of these; tests hold a queue they release by hand.
class WorkQueue {
 public:
  virtual ~WorkQueue() = default;
  virtual void post(std::function<void()> job) = 0;
};

// One thread that runs its jobs one at a time, in the order they were posted.
// Destruction runs the jobs still queued, then joins: a copy that was taken
// is never dropped.
class SerialQueue final : public WorkQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue() override;

  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> job) override;
  const std::string& label() const { return label_; }

  // Returns once every job posted so far has run and none is running; at
  // once when there is none. From one of its own jobs it returns at once
  // (that job would wait for itself).
  void waitUntilIdle();

 private:
  void run();

  const std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job taken from jobs_ has not returned yet
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

// The worker queue's label: the program's id followed by ".storage".
std::string storageQueueLabel();

// Queues `job` to run on the main thread's event loop; returns at once.
// Dropped when there is no application object (the process is ending), or
// when it goes away before the job ran.
void postToMain(std::function<void()> job);

// Runs `job` on one of `pool`'s threads; returns at once.
void startOnPool(QThreadPool& pool, std::function<void()> job);

bool isMainThread();

}  // namespace tessel
