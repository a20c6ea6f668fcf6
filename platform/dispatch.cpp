#include "platform/dispatch.h"

#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
#define TESSEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSEL_THREAD_SANITIZER 1
#endif
#endif
#ifdef TESSEL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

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
      running_ = true;
    }
    job();
    job = nullptr;  // what it holds goes before anyone is told it is done
    std::lock_guard lock(mutex_);
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

void SerialQueue::waitUntilIdle() {
  if (std::this_thread::get_id() == thread_.get_id()) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

std::string storageQueueLabel() {
  return std::string(kAppId) + ".storage";
}

bool isMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

namespace {

// Qt hands a job to another thread behind locks inside libQt6Core, which is
// not built with ThreadSanitizer: it cannot see that the job was made before
// it runs, and would read every captured value as a race. So each job says
// so itself: made (release) once it is in Qt's hands, taken over (acquire)
// before it runs or is destroyed. Races in the jobs' own data still show.
#ifdef TESSEL_THREAD_SANITIZER
void handedOver(const void* job) {
  __tsan_release(const_cast<void*>(job));
}
void takenOver(const void* job) {
  __tsan_acquire(const_cast<void*>(job));
}
#else
void handedOver(const void*) {}
void takenOver(const void*) {}
#endif

// A job for invokeMethod. Qt moves it into its own storage; that last copy
// is the one that runs or is destroyed.
class MainJob {
 public:
  explicit MainJob(std::function<void()> job) : job_(std::move(job)) { handedOver(this); }
  MainJob(MainJob&& other) noexcept : job_(std::move(other.job_)) { handedOver(this); }
  MainJob(const MainJob&) = delete;
  MainJob& operator=(const MainJob&) = delete;
  MainJob& operator=(MainJob&&) = delete;
  ~MainJob() { takenOver(this); }

  void operator()() {
    takenOver(this);
    job_();
  }

 private:
  std::function<void()> job_;
};

// A job for a pool; the pool deletes it after it ran.
class PooledJob final : public QRunnable {
 public:
  explicit PooledJob(std::function<void()> job) : job_(std::move(job)) { handedOver(this); }
  ~PooledJob() override { takenOver(this); }

  void run() override {
    takenOver(this);
    job_();
  }

 private:
  std::function<void()> job_;
};

}  // namespace

void postToMain(std::function<void()> job) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // A call still queued when the application object goes is destroyed unrun.
  QMetaObject::invokeMethod(app, MainJob(std::move(job)), Qt::QueuedConnection);
}

void startOnPool(QThreadPool& pool, std::function<void()> job) {
  pool.start(new PooledJob(std::move(job)));
}

}  // namespace tessel
