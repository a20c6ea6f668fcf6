#pragma once

// The parts of the thumbnail service that run on its worker threads.

#include <QImage>
#include <QMimeType>
#include <QSize>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>

#include "render/renderer.h"

namespace tessel::detail {

struct ThumbnailJob {
  std::filesystem::path path;  // absolute, its bytes as the file system has them
  QSize box;                   // device pixels the thumbnail must fit in
  qreal scale = 1;
  render::Limits limits;
  std::atomic<bool> cancelled{false};
  // Both touched on the main thread only.
  std::function<void(const QImage&)> done;
  std::function<void(const QString&)> typed;
};

// Our folder under the cache's "fail": where the files we could not render
// are remembered.
inline constexpr const char* kFailureFolder = "tessel";

// The shared cache's folder: $XDG_CACHE_HOME/thumbnails, ~/.cache/thumbnails
// by default; empty when there is no home to put it in.
QString defaultThumbnailCacheRoot();

// The cache size class ("normal" 128, "large" 256 pixels) for a thumbnail
// that must fit `box`: the smallest that covers it, else the largest.
int thumbnailBucketFor(QSize box);
// The next larger class, whose thumbnails also serve `bucket`; 0 when none.
int largerBucket(int bucket);

// The file's URI as the thumbnail standard keys it: "file://" and the path's
// bytes, percent-encoded where QUrl encodes them, so that the desktop's other
// programs share the cache; a name that is not UTF-8 keeps its bytes, as %XX.
// Not platform/uri's fileUri, which encodes every reserved character: a
// name with "(" or "&" would then miss the thumbnails others made.
QByteArray thumbnailUri(const std::filesystem::path& path);

// Where the cache keeps the thumbnail of `uri` in the class `bucket`.
QString thumbnailCachePath(const QString& root, int bucket, const QByteArray& uri);
// Where a failed render of `uri` is remembered.
QString thumbnailFailurePath(const QString& root, const QByteArray& uri);

// The PNG at exactly `path`, or null: one open, no other name tried.
QImage readThumbnailFile(const QString& path);

// The cached thumbnail of `uri` in `bucket`, if it was made from the file as
// it is now (same URI, same modification time); else null.
QImage readCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime);

// Stores `image` (already fitted to `bucket`) for `uri`, privately (folders
// 0700, file 0600) and atomically (written under a temporary name, then
// renamed). A failure leaves the cache as it was and is not reported: the
// cache is only a shortcut.
void writeCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime,
                          qint64 fileSize, const QImage& image);

// Whether a render of `uri` failed for the file as it is now, and
// remembering that it did (the same way the cache writes).
bool failureRecorded(const QString& root, const QByteArray& uri, qint64 mtime);
void recordFailure(const QString& root, const QByteArray& uri, qint64 mtime);

// What a file of a type can show as its thumbnail. Decided from the type
// alone, so a file that has none is never read for it.
enum class PictureKind { none, image, pdf };
PictureKind pictureKindFor(const QMimeType& type);

// Has the renderer process decode the file at `path` as `kind` (an image
// with its EXIF orientation applied, or the first page of a PDF) fitted into
// `maxPixels`, never larger than the source, within `limits`; `stop` ends it
// early. `failed` is true when the file was tried and could not be decoded
// (damaged, or the renderer hung, crashed or ran out of memory on it); null
// without `failed` when this program cannot decode the kind at all, or the
// render was stopped. `decoded` counts each attempt to decode a source. The
// file is opened by the path's bytes.
struct Rendered {
  QImage image;
  bool failed = false;
};
Rendered renderThumbnailSource(const std::filesystem::path& path, PictureKind kind, QSize maxPixels,
                               std::atomic<int>& decoded, const render::Limits& limits,
                               const render::Stop& stop);

}  // namespace tessel::detail
