#pragma once

// The parts of the thumbnail service that run on its worker threads.

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>

namespace tessel::detail {

struct ThumbnailJob {
  QString path;
  QSize box;  // device pixels the thumbnail must fit in
  qreal scale = 1;
  std::atomic<bool> cancelled{false};
  std::function<void(const QImage&)> done;  // touched on the main thread only
};

// The shared cache's folder: $XDG_CACHE_HOME/thumbnails, ~/.cache/thumbnails
// by default; empty when there is no home to put it in.
QString defaultThumbnailCacheRoot();

// The cache size class ("normal" 128, "large" 256 pixels) for a thumbnail
// that must fit `box`: the smallest that covers it, else the largest.
int thumbnailBucketFor(QSize box);

// Where the cache keeps the thumbnail of `uri` in the class `bucket`.
QString thumbnailCachePath(const QString& root, int bucket, const QByteArray& uri);

// The cached thumbnail of `uri` in `bucket` or any larger class, if it was made
// from the file as it is now (same URI, same modification time); else null.
QImage readCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime);

// Stores `image` (already fitted to `bucket`) for `uri`, privately (folders
// 0700, file 0600) and atomically (written under a temporary name, then
// renamed). A failure leaves the cache as it was and is not reported: the
// cache is only a shortcut.
void writeCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime,
                          qint64 fileSize, const QImage& image);

// Decodes the file at `path` (an image with its EXIF orientation applied, or
// the first page of a PDF) fitted into `maxPixels`, never larger than the
// source. Null when the file is of no such type or cannot be decoded.
// `decoded` counts each attempt to decode a source.
QImage renderThumbnailSource(const QString& path, QSize maxPixels, std::atomic<int>& decoded);

}  // namespace tessel::detail
