#include <sys/stat.h>

#include <cerrno>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <optional>

#include "thumbnails/thumbnails_detail.h"

// The freedesktop thumbnail cache: one PNG per file, named by the MD5 of the
// file's URI, with the URI and modification time in text chunks. A file that
// could not be rendered gets an empty PNG of the same kind in our own folder
// under "fail", so that it is not tried again until it changes.

namespace tessel::detail {
namespace {

constexpr int kNormal = 128;
constexpr int kLarge = 256;

// Our thumbnails carry the revision of the render that made them. Those
// without one scaled palette images in their own format (noise) and are made
// anew; raise the revision whenever a render is found to have been unfaithful.
const QString kSoftware = QStringLiteral("Tessel");
const QString kRenderKey = QStringLiteral("X-Tessel::Render");
const QString kRenderRevision = QStringLiteral("2");

bool madeByAnEarlierRender(const QImage& image) {
  return image.text(QStringLiteral("Software")) == kSoftware &&
         image.text(kRenderKey) != kRenderRevision;
}

QString bucketName(int bucket) {
  return bucket == kNormal ? QStringLiteral("normal") : QStringLiteral("large");
}

// mkdir -p where only the folders we add ourselves get 0700; existing ones
// keep their mode.
bool makePrivateFolder(const QString& path) {
  if (QFileInfo(path).isDir()) return true;
  const QString parent = QFileInfo(path).absolutePath();
  if (parent != path && !makePrivateFolder(parent)) return false;
  return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

QString md5Name(const QByteArray& uri) {
  return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".png");
}

// Whether a cache file was made from the file as it is now.
bool describes(const QImage& image, const QByteArray& uri, qint64 mtime) {
  bool ok = false;
  const qint64 stamp = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
  return ok && stamp == mtime && image.text(QStringLiteral("Thumb::URI")).toUtf8() == uri;
}

// Writes `image` with the standard's keys, privately and atomically.
void writeStamped(const QString& path, const QByteArray& uri, qint64 mtime,
                  std::optional<qint64> fileSize, const QImage& image) {
  if (!makePrivateFolder(QFileInfo(path).absolutePath())) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The keys go on the image, not the writer: the writer's own text list
  // splits keys at their first colon.
  QImage stamped = image;
  stamped.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
  stamped.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
  if (fileSize) stamped.setText(QStringLiteral("Thumb::Size"), QString::number(*fileSize));
  stamped.setText(QStringLiteral("Software"), kSoftware);
  stamped.setText(kRenderKey, kRenderRevision);
  QImageWriter writer(&file, "png");
  if (!writer.write(stamped)) {
    file.cancelWriting();
    return;
  }
  file.commit();
}

}  // namespace

QString defaultThumbnailCacheRoot() {
  // A relative XDG_CACHE_HOME is to be ignored; without any home there is no
  // cache, rather than one at the root of the file system.
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (!QDir::isAbsolutePath(base)) {
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home) || QDir(home).isRoot()) return {};
    base = home + QStringLiteral("/.cache");
  }
  return QDir::cleanPath(base) + QStringLiteral("/thumbnails");
}

int thumbnailBucketFor(QSize box) {
  return qMax(box.width(), box.height()) <= kNormal ? kNormal : kLarge;
}

QString thumbnailCachePath(const QString& root, int bucket, const QByteArray& uri) {
  return root + QLatin1Char('/') + bucketName(bucket) + QLatin1Char('/') + md5Name(uri);
}

QString thumbnailFailurePath(const QString& root, const QByteArray& uri) {
  return root + QStringLiteral("/fail/") + QLatin1String(kFailureFolder) + QLatin1Char('/') +
         md5Name(uri);
}

QImage readThumbnailFile(const QString& path) {
  // Opened here, not by name: given a name that does not exist, the image
  // reader tries it again with every image suffix it knows, and loads every
  // image plugin to learn them.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file, "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

int largerBucket(int bucket) {
  return bucket < kLarge ? kLarge : 0;
}

QImage readCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime) {
  QImage image = readThumbnailFile(thumbnailCachePath(root, bucket, uri));
  return !image.isNull() && describes(image, uri, mtime) && !madeByAnEarlierRender(image)
             ? image
             : QImage();
}

void writeCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime,
                          qint64 fileSize, const QImage& image) {
  writeStamped(thumbnailCachePath(root, bucket, uri), uri, mtime, fileSize, image);
}

bool failureRecorded(const QString& root, const QByteArray& uri, qint64 mtime) {
  const QImage marker = readThumbnailFile(thumbnailFailurePath(root, uri));
  return !marker.isNull() && describes(marker, uri, mtime);
}

void recordFailure(const QString& root, const QByteArray& uri, qint64 mtime) {
  QImage marker(1, 1, QImage::Format_ARGB32);
  marker.fill(Qt::transparent);
  writeStamped(thumbnailFailurePath(root, uri), uri, mtime, std::nullopt, marker);
}

}  // namespace tessel::detail
