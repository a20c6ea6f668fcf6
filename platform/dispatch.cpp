#include "platform/dispatch.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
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

std::string storageQueueLabel() {
  return std::string(kAppId) + ".storage";
}

bool isMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

namespace {

// Jobs for the main thread wait here, under a mutex of our own: Qt's event
// queue hands them over behind its own locks, which ThreadSanitizer cannot
// see, so every job would otherwise read as a race. Each queued call takes
// the oldest job, so the order holds even when a job spins a nested loop.
class MainMailbox {
 public:
  void push(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  std::function<void()> pop() {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return {};
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
};

MainMailbox& mailbox() {
  static MainMailbox box;
  return box;
}

// Runs the oldest job. Each queued call is a call by name with no
// arguments, made and read inside Qt, so nothing of ours crosses Qt's queue.
class MainDelivery final : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void deliverOne() {
    if (auto job = mailbox().pop()) job();
  }
};

MainDelivery* delivery(QCoreApplication* app) {
  static MainDelivery* object = [app] {
    auto* made = new MainDelivery;
    made->moveToThread(app->thread());
    QObject::connect(
        app, &QObject::destroyed, made, [made] { delete made; }, Qt::DirectConnection);
    return made;
  }();
  return object;
}

// The application is going away with calls still queued: the jobs it will
// never run are let go of, so whatever waits on them is released.
void discardAll() {
  while (mailbox().pop()) {
  }
}

}  // namespace

void postToMain(std::function<void()> job) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  static std::once_flag registered;
  std::call_once(registered, [] { qAddPostRoutine(discardAll); });
  mailbox().push(std::move(job));
  QMetaObject::invokeMethod(delivery(app), "deliverOne", Qt::QueuedConnection);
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
    postToMain([release, &job] { job(); });
  }
  handoff->wait();
}

}  // namespace tessel

#include "dispatch.moc"
