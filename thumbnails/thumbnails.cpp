/*
 * Turns a file path into a thumbnail in two stages. On the main thread request() fills a job that
 * the pool and the returned handle share; on a pool thread run() settles the type, tries the
 * cache, renders on a miss and stores the outcome. Results return as queued calls to the service,
 * so the receiver's callbacks are touched only on the main thread, while the job's atomic
 * cancelled flag is what the handle uses to reach a running worker. The service must outlive its
 * jobs, so its destructor stops the pool first.
 */
#include "thumbnails/thumbnails.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "thumbnails/file_icons.h"
#include "thumbnails/thumbnails_detail.h"

namespace tessel {

using detail::ThumbnailJob;

ThumbnailRequest::ThumbnailRequest(std::shared_ptr<ThumbnailJob> job) : job_(std::move(job)) {}

ThumbnailRequest::~ThumbnailRequest() {
  cancel();
}

void ThumbnailRequest::cancel() {
  job_->cancelled = true;
  // Lets go of whatever the receiver captured, now.
  job_->done = nullptr;
  job_->typed = nullptr;
}

bool ThumbnailRequest::isCancelled() const {
  return job_->cancelled;
}

ThumbnailService::ThumbnailService(QString cacheRoot, int maxThreads, QObject* parent)
    : QObject(parent),
      cacheRoot_(cacheRoot.isEmpty() ? detail::defaultThumbnailCacheRoot() : std::move(cacheRoot)),
      cacheFolder_(QFile::encodeName(cacheRoot_).toStdString()) {
  // The slash keeps a sibling such as "thumbnails-old" from passing for the cache's own folder.
  // With an empty root this becomes "/", which every absolute path starts with, but run() then
  // stores nothing anyway.
  cacheFolder_.append("/");
  pool_.setMaxThreadCount(std::max(1, maxThreads));
  pool_.setObjectName(QStringLiteral("Tessel thumbnails"));
}

ThumbnailService::~ThumbnailService() {
  // Jobs use this object's members: none may outlive it. Results they post
  // afterwards die with the object's queued events. Renderers are not waited
  // for: the jobs kill them within a fraction of a second.
  stop();
}

void ThumbnailService::stop() {
  // Set before the wait: the stop callback given to each render reads it, and without it
  // waitForDone() would last until the renderers finished by themselves. It is never reset.
  stopping_ = true;
  pool_.clear();
  pool_.waitForDone();
}

namespace {
QPointer<ThumbnailService>& sharedInstance() {
  // The application object owns the service; the guarded pointer turns null when it is deleted, so
  // stopShared() then does nothing.
  static QPointer<ThumbnailService> instance;
  return instance;
}
}  // namespace

void ThumbnailService::stopShared() {
  if (ThumbnailService* service = sharedInstance()) service->stop();
}

ThumbnailService& ThumbnailService::shared() {
  QPointer<ThumbnailService>& instance = sharedInstance();
  if (!instance) {
    Q_ASSERT(QCoreApplication::instance());
    // A quarter of the cores, kept within 2 to 4: 4 cores give 2 threads, 12 give 3, 32 give 4.
    const int threads = std::clamp(QThread::idealThreadCount() / 4, 2, 4);
    instance = new ThumbnailService({}, threads, QCoreApplication::instance());
  }
  return *instance;
}

std::unique_ptr<ThumbnailRequest> ThumbnailService::request(
    const std::filesystem::path& path, QSizeF size, qreal scale,
    std::function<void(const QImage&)> done, std::function<void(const QString&)> typed) {
  auto job = std::make_shared<ThumbnailJob>();
  std::error_code ignored;
  job->path = std::filesystem::absolute(path, ignored);
  job->scale = scale > 0 ? scale : 1;
  // Rounded up to whole device pixels: 51 logical pixels at scale 1.25 are 63.75, so 64. An empty
  // size still yields a box of 1 by 1.
  job->box = QSize(static_cast<int>(std::ceil(size.width() * job->scale)),
                   static_cast<int>(std::ceil(size.height() * job->scale)))
                 .expandedTo(QSize(1, 1));
  // Copied into the job, so the worker never reads limits_ while the main thread may be setting
  // it.
  job->limits = limits_;
  job->done = std::move(done);
  job->typed = std::move(typed);
  pool_.start([this, job] { run(job); });
  return std::make_unique<ThumbnailRequest>(job);
}

void ThumbnailService::run(const std::shared_ptr<ThumbnailJob>& job) {
  if (job->cancelled) {
    ++cancelled_;
    return;
  }
  // The name usually tells the type; a file whose type has no picture is
  // then never touched at all. The name is text for matching its extension
  // only: the file itself is reached by the path's bytes.
  static const QMimeDatabase database;
  QMimeType type = database.mimeTypeForFile(QString::fromUtf8(job->path.filename().native()),
                                            QMimeDatabase::MatchExtension);
  const bool nameTellsType = !type.isDefault();
  if (nameTellsType && detail::pictureKindFor(type) == detail::PictureKind::none) return;

  if (!nameTellsType) {
    // A FIFO or a device is judged by its mode; only regular files are
    // read, here, off the main thread.
    type = fileType(job->path, TypeFrom::nameAndContent);
    if (!type.isDefault()) {
      // Posted before the thumbnail to the same object, so the receiver hears the type first.
      QMetaObject::invokeMethod(
          this, [this, job, name = type.name()] { deliverType(job, name); }, Qt::QueuedConnection);
    }
  }
  const detail::PictureKind kind = detail::pictureKindFor(type);
  if (kind == detail::PictureKind::none) return;
  struct stat info {};
  // Folders, vanished files: no thumbnail.
  if (::stat(job->path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;

  const QByteArray uri = detail::thumbnailUri(job->path);
  const qint64 mtime = info.st_mtim.tv_sec;
  const int bucket = detail::thumbnailBucketFor(job->box);

  const bool cached = !cacheRoot_.isEmpty();
  // Thumbnails of the cache's own files would feed on themselves.
  const bool storable = cached && !job->path.native().starts_with(cacheFolder_);
  QImage image;
  if (cached) {
    image = detail::readCachedThumbnail(cacheRoot_, bucket, uri, mtime);
    // Asked before the larger class is tried: a remembered failure ends the job even if a larger
    // thumbnail exists.
    if (image.isNull() && detail::failureRecorded(cacheRoot_, uri, mtime)) {
      ++failuresRemembered_;
      return;
    }
    if (image.isNull()) {
      if (const int larger = detail::largerBucket(bucket)) {
        image = detail::readCachedThumbnail(cacheRoot_, larger, uri, mtime);
      }
    }
  }
  if (!image.isNull()) {
    ++cacheHits_;
  } else {
    if (job->cancelled) {
      ++cancelled_;
      return;
    }
    // At least the whole bucket is rendered, so that the stored picture also serves later requests
    // of that class: a box of 100 by 60 renders within 128 by 128, one of 300 by 100 within 300 by
    // 256.
    const QSize box = job->box.expandedTo(QSize(bucket, bucket));
    const detail::Rendered rendered =
        detail::renderThumbnailSource(job->path, kind, box, decoded_, job->limits,
                                      [this, job] { return job->cancelled || stopping_; });
    if (rendered.failed && storable) detail::recordFailure(cacheRoot_, uri, mtime);
    image = rendered.image;
    if (image.isNull()) {
      if (job->cancelled) ++cancelled_;
      return;
    }
    if (storable) {
      // Only a box beyond the largest class gets here with an image too big for its bucket; the
      // receiver still gets the full render.
      const QImage stored =
          image.width() > bucket || image.height() > bucket
              ? image.scaled(bucket, bucket, Qt::KeepAspectRatio, Qt::SmoothTransformation)
              : image;
      detail::writeCachedThumbnail(cacheRoot_, bucket, uri, mtime, info.st_size, stored);
    }
  }

  // Scales up as well as down: a 16 by 16 source fills a box of 96 by 96.
  QImage result = image.scaled(job->box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  result.setDevicePixelRatio(job->scale);
  if (job->cancelled) {
    ++cancelled_;
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, job, result] { deliver(job, result); }, Qt::QueuedConnection);
}

void ThumbnailService::deliverType(const std::shared_ptr<ThumbnailJob>& job,
                                   const QString& mimeType) {
  if (job->cancelled || !job->typed) return;
  job->typed(mimeType);
}

void ThumbnailService::deliver(const std::shared_ptr<ThumbnailJob>& job, const QImage& image) {
  if (job->cancelled) {
    ++cancelled_;
    return;
  }
  if (!job->done) return;
  // Moved out before the call, because the receiver may destroy its request inside it, and
  // cancel() would then clear the function while it runs.
  const auto done = std::move(job->done);
  job->done = nullptr;
  ++delivered_;
  done(image);
}

ThumbnailService::Stats ThumbnailService::stats() const {
  return {decoded_.load(), cacheHits_.load(), delivered_.load(), cancelled_.load(),
          failuresRemembered_.load()};
}

bool ThumbnailService::waitForIdle(int msecs) {
  // Waits for the pool only: results already posted still need the event loop to reach their
  // receivers. False when the time ran out first.
  return pool_.waitForDone(msecs);
}

qreal thumbnailScale(const QScreen* screen) {
  return screen ? screen->devicePixelRatio() : 2.0;
}

}  // namespace tessel
