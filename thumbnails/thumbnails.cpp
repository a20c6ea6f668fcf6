/*
 * Turns a request into a shared job, runs it on a thread pool and hands the image back on the
 * service's own thread. The job is held by the caller's request, the pool and the queued delivery,
 * so it survives whichever lets go first. Workers read the cancelled flag but leave the callback
 * alone; only cancel() and deliver() touch that after the start, both on the main thread.
 */
#include "thumbnails/thumbnails.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "thumbnails/thumbnails_detail.h"

namespace tessel {

using detail::ThumbnailJob;

ThumbnailRequest::ThumbnailRequest(std::shared_ptr<ThumbnailJob> job) : job_(std::move(job)) {}

ThumbnailRequest::~ThumbnailRequest() {
  cancel();
}

void ThumbnailRequest::cancel() {
  job_->cancelled = true;
  job_->done = nullptr;  // lets go of whatever the receiver captured, now
}

bool ThumbnailRequest::isCancelled() const {
  return job_->cancelled;
}

ThumbnailService::ThumbnailService(QString cacheRoot, int maxThreads, QObject* parent)
    : QObject(parent),
      cacheRoot_(cacheRoot.isEmpty() ? detail::defaultThumbnailCacheRoot() : std::move(cacheRoot)) {
  pool_.setMaxThreadCount(std::max(1, maxThreads));
  pool_.setObjectName(QStringLiteral("Tessel thumbnails"));
}

ThumbnailService::~ThumbnailService() {
  // Jobs use this object's members: none may outlive it. Results they post
  // afterwards die with the object's queued events.
  pool_.clear();
  pool_.waitForDone();
}

ThumbnailService& ThumbnailService::shared() {
  // QPointer turns null when the application object deletes its child, so a later application
  // object gets a new service.
  static QPointer<ThumbnailService> instance;
  if (!instance) {
    Q_ASSERT(QCoreApplication::instance());
    // A quarter of the cores within 2 to 4: 8 cores give 2 threads, 12 give 3, 32 give 4.
    const int threads = std::clamp(QThread::idealThreadCount() / 4, 2, 4);
    instance = new ThumbnailService({}, threads, QCoreApplication::instance());
  }
  return *instance;
}

std::unique_ptr<ThumbnailRequest> ThumbnailService::request(
    const QString& path, QSizeF size, qreal scale, std::function<void(const QImage&)> done) {
  auto job = std::make_shared<ThumbnailJob>();
  job->path = QFileInfo(path).absoluteFilePath();
  job->scale = scale > 0 ? scale : 1;
  // Rounded up to whole pixels: 100.5 x 50 points at scale 1.5 become 151 x 75. An empty size
  // becomes 1 x 1.
  job->box = QSize(static_cast<int>(std::ceil(size.width() * job->scale)),
                   static_cast<int>(std::ceil(size.height() * job->scale)))
                 .expandedTo(QSize(1, 1));
  job->done = std::move(done);
  pool_.start([this, job] { run(job); });
  return std::make_unique<ThumbnailRequest>(job);
}

// Runs on a pool thread and checks for cancellation before starting, before the costly decode and
// before posting the result.
void ThumbnailService::run(const std::shared_ptr<ThumbnailJob>& job) {
  if (job->cancelled) {
    ++cancelled_;
    return;
  }
  const QFileInfo info(job->path);
  if (!info.isFile()) return;  // folders, vanished files: no thumbnail

  const QByteArray uri = QUrl::fromLocalFile(job->path).toEncoded();
  const qint64 mtime = info.lastModified().toSecsSinceEpoch();
  const int bucket = detail::thumbnailBucketFor(job->box);

  const bool cached = !cacheRoot_.isEmpty();
  QImage image = cached ? detail::readCachedThumbnail(cacheRoot_, bucket, uri, mtime) : QImage();
  if (!image.isNull()) {
    ++cacheHits_;
  } else {
    if (job->cancelled) {
      ++cancelled_;
      return;
    }
    // Rendering at least at bucket size keeps the cache entry useful to larger requests: a 90 x 60
    // box is rendered within 128 x 128.
    const QSize render = job->box.expandedTo(QSize(bucket, bucket));
    image = detail::renderThumbnailSource(job->path, render, decoded_);
    if (image.isNull()) return;
    // Thumbnails of the cache's own files would feed on themselves.
    if (cached && !job->path.startsWith(cacheRoot_ + QLatin1Char('/'))) {
      const QImage stored =
          image.width() > bucket || image.height() > bucket
              ? image.scaled(bucket, bucket, Qt::KeepAspectRatio, Qt::SmoothTransformation)
              : image;
      detail::writeCachedThumbnail(cacheRoot_, bucket, uri, mtime, info.size(), stored);
    }
  }

  QImage result = image.scaled(job->box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  result.setDevicePixelRatio(job->scale);
  if (job->cancelled) {
    ++cancelled_;
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, job, result] { deliver(job, result); }, Qt::QueuedConnection);
}

void ThumbnailService::deliver(const std::shared_ptr<ThumbnailJob>& job, const QImage& image) {
  if (job->cancelled) {
    ++cancelled_;
    return;
  }
  if (!job->done) return;
  // Moved out and cleared before the call, since the receiver may destroy its request from inside
  // the callback, and cancel() would then destroy the running function.
  const auto done = std::move(job->done);
  job->done = nullptr;
  ++delivered_;
  done(image);
}

ThumbnailService::Stats ThumbnailService::stats() const {
  return {decoded_.load(), cacheHits_.load(), delivered_.load(), cancelled_.load()};
}

bool ThumbnailService::waitForIdle(int msecs) {
  // Covers the jobs only; results already posted still need the event loop to reach their
  // receivers.
  return pool_.waitForDone(msecs);
}

qreal thumbnailScale(const QScreen* screen) {
  return screen ? screen->devicePixelRatio() : 2.0;
}

}  // namespace tessel
