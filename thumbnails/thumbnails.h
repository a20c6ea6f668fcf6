#pragma once

// Thumbnails of files, made off the main thread and handed back on it,
// standing in for the platform's thumbnail generator.

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "render/renderer.h"

class QScreen;

namespace tessel {

namespace detail {
struct ThumbnailJob;
}

// One request in flight. Destroying it, or cancel(), cancels it: a result
// that is still on its way is then dropped. Main thread only.
class ThumbnailRequest {
 public:
  explicit ThumbnailRequest(std::shared_ptr<detail::ThumbnailJob> job);
  ~ThumbnailRequest();
  ThumbnailRequest(const ThumbnailRequest&) = delete;
  ThumbnailRequest& operator=(const ThumbnailRequest&) = delete;

  void cancel();
  bool isCancelled() const;

 private:
  std::shared_ptr<detail::ThumbnailJob> job_;
};

// Makes thumbnails on its own small thread pool: images (EXIF orientation
// applied) and, where the PDF module is present, the first page of a PDF,
// each decoded by a renderer process of its own (render/renderer.h) that the
// pool thread waits for; a file that hangs, crashes or exhausts its renderer
// costs its picture only. It reads and writes the desktop's shared thumbnail
// cache ($XDG_CACHE_HOME/thumbnails), so a file already seen by a file
// manager, or by an earlier tile, is not decoded again.
class ThumbnailService : public QObject {
 public:
  // What the service has done so far; tests read it.
  struct Stats {
    int decoded = 0;             // sources read and rendered (images, PDF pages)
    int cacheHits = 0;           // served from the shared cache without decoding
    int delivered = 0;           // thumbnails handed to a receiver
    int cancelled = 0;           // requests that ended because they were cancelled
    int failuresRemembered = 0;  // not tried again: a render failed before
  };

  // `cacheRoot`: the folder holding "normal" and "large"; empty for the
  // desktop's ($XDG_CACHE_HOME/thumbnails, ~/.cache/thumbnails by default).
  // Without a home folder the service works uncached.
  explicit ThumbnailService(QString cacheRoot = {}, int maxThreads = 2, QObject* parent = nullptr);
  ~ThumbnailService() override;

  // The service for the whole program, living as long as the application
  // object. Needs the application object.
  static ThumbnailService& shared();

  // Asks for a thumbnail of the file at `path` that fits `size` logical pixels at
  // `scale` device pixels per logical pixel (aspect kept). `done` is called at most
  // once, on the main thread, with an image carrying `scale` as its device
  // pixel ratio, and only while the returned request is alive and not
  // cancelled; it is not called when no thumbnail can be made (folders,
  // unsupported or broken files).
  //
  // Whether a file can have a thumbnail is judged from the type its name
  // gives: images and PDF documents; nothing else is read or looked up in
  // the cache. Only a name that tells nothing makes the service read the
  // file's first bytes, off the main thread; `typed`, when given, then hears
  // the type found, on the main thread, before any thumbnail.
  //
  // A file that could not be rendered (damaged, or its renderer overran its
  // limits or crashed) is remembered in the cache's "fail" folder and not
  // tried again until it is modified. A request cancelled while its file
  // renders kills that renderer, as destroying the service kills them all.
  std::unique_ptr<ThumbnailRequest> request(const std::filesystem::path& path, QSizeF size,
                                            qreal scale, std::function<void(const QImage&)> done,
                                            std::function<void(const QString&)> typed = {});

  // The limits of each renderer, for requests made from now on.
  void setRenderLimits(const render::Limits& limits) { limits_ = limits; }

  Stats stats() const;
  const QString& cacheRoot() const { return cacheRoot_; }

  // Waits until no job runs or waits; for tests and shut-down.
  bool waitForIdle(int msecs = -1);

  // Ends the service's work for good: jobs not started are dropped, running
  // renderers killed, and the call returns once no job runs. For an end
  // that comes without the event loop (the display gone), before the
  // statics the jobs use are destroyed. The shared service, if made.
  void stop();
  static void stopShared();

 private:
  void run(const std::shared_ptr<detail::ThumbnailJob>& job);
  void deliver(const std::shared_ptr<detail::ThumbnailJob>& job, const QImage& image);
  void deliverType(const std::shared_ptr<detail::ThumbnailJob>& job, const QString& mimeType);

  QString cacheRoot_;
  // The cache's folder as the file system names it, with a trailing '/':
  // files below it are the cache's own.
  std::string cacheFolder_;
  render::Limits limits_;
  // Set as the service goes: every renderer still running is killed.
  std::atomic<bool> stopping_{false};
  QThreadPool pool_;
  std::atomic<int> decoded_{0};
  std::atomic<int> cacheHits_{0};
  std::atomic<int> delivered_{0};
  std::atomic<int> cancelled_{0};
  std::atomic<int> failuresRemembered_{0};
};

// The device pixel ratio thumbnails are asked for on `screen`; 2.0 when
// there is no screen, so that they are sharp wherever they end up.
qreal thumbnailScale(const QScreen* screen);

}  // namespace tessel
