#include <sys/stat.h>

#include <cerrno>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include "thumbnails/thumbnails_detail.h"

// The freedesktop thumbnail cache: one PNG per file, named by the MD5 of the
// file's URI, with the URI and modification time in text chunks.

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
  const QByteArray md5 = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
  return root + QLatin1Char('/') + bucketName(bucket) + QLatin1Char('/') +
         QString::fromLatin1(md5) + QStringLiteral(".png");
}

QImage readCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime) {
  for (int size : {kNormal, kLarge}) {
    if (size < bucket) continue;
    QImageReader reader(thumbnailCachePath(root, size, uri), "png");
    QImage image = reader.read();
    if (image.isNull()) continue;
    bool ok = false;
    const qint64 stamp = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
    if (!ok || stamp != mtime) continue;
    if (image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri) continue;
    if (madeByAnEarlierRender(image)) continue;
    return image;
  }
  return {};
}

void writeCachedThumbnail(const QString& root, int bucket, const QByteArray& uri, qint64 mtime,
                          qint64 fileSize, const QImage& image) {
  const QString path = thumbnailCachePath(root, bucket, uri);
  if (!makePrivateFolder(QFileInfo(path).absolutePath())) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The keys go on the image, not the writer: the writer's own text list
  // splits keys at their first colon.
  QImage stamped = image;
  stamped.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
  stamped.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
  stamped.setText(QStringLiteral("Thumb::Size"), QString::number(fileSize));
  stamped.setText(QStringLiteral("Software"), kSoftware);
  stamped.setText(kRenderKey, kRenderRevision);
  QImageWriter writer(&file, "png");
  if (!writer.write(stamped)) {
    file.cancelWriting();
    return;
  }
  file.commit();
}

}  // namespace tessel::detail
