#include "platform/dispatch.h"

#include <pthread.h>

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

void runOnMainBlocking(const std::function<void()>& job) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread()) {
    // A blocking queued call to our own thread would wait for ever.
    job();
    return;
  }
  QMetaObject::invokeMethod(app, [&job] { job(); }, Qt::BlockingQueuedConnection);
}

}  // namespace tessel
