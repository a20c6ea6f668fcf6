#include "platform/dispatch.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QThread>

#include "platform/app_info.h"

namespace tessel {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialQueue::run() {
  // Thread names are limited to 15 bytes; the tail of the label is the part
  // that tells queues apart ("Tessel.storage").
  const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
  pthread_setname_np(pthread_self(), name.c_str());
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to do
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

std::string storageQueueLabel() { return std::string(kAppId) + ".storage"; }

bool isMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void postToMain(std::function<void()> job) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

namespace {

// Signals "the main thread is done with the job" when the last copy of the
// queued call goes away: after it ran, or when the application dropped it
// unrun while ending, so the waiting thread is never left hanging.
class Handoff {
 public:
  void finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    finished_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
};

class FinishOnRelease {
 public:
  explicit FinishOnRelease(std::shared_ptr<Handoff> handoff) : handoff_(std::move(handoff)) {}
  FinishOnRelease(const FinishOnRelease&) = delete;
  FinishOnRelease& operator=(const FinishOnRelease&) = delete;
  ~FinishOnRelease() { handoff_->finish(); }

 private:
  std::shared_ptr<Handoff> handoff_;
};

}  // namespace

void runOnMainBlocking(const std::function<void()>& job) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread()) {
    // A call queued to our own thread would wait for ever.
    job();
    return;
  }
  // Not Qt::BlockingQueuedConnection: its wait happens inside Qt, where
  // ThreadSanitizer cannot see it, and every hand-back would read as a race.
  auto handoff = std::make_shared<Handoff>();
  {
    auto release = std::make_shared<FinishOnRelease>(handoff);
    QMetaObject::invokeMethod(app, [release, &job] { job(); }, Qt::QueuedConnection);
  }
  handoff->wait();
}

}  // namespace tessel
