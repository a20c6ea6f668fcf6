#include <QImageReader>

#include "render/renderer.h"
#include "thumbnails/thumbnails_detail.h"

namespace tessel::detail {

PictureKind pictureKindFor(const QMimeType& type) {
  if (!type.isValid()) return PictureKind::none;
  if (type.inherits(QStringLiteral("application/pdf"))) return PictureKind::pdf;
  // Asking the image reader what it reads loads every image plugin; a shelf
  // without images never does.
  if (!type.name().startsWith(QLatin1String("image/"))) return PictureKind::none;
  static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  for (const QByteArray& name : readable) {
    if (type.inherits(QString::fromLatin1(name))) return PictureKind::image;
  }
  return PictureKind::none;
}

QByteArray thumbnailUri(const std::filesystem::path& path) {
  // What QUrl::fromLocalFile(...).toEncoded() leaves as it is in a path.
  static const QByteArray kept = "!$&'()*+,-./:;=@[]_~";
  QByteArray uri = "file://";
  uri.append(QByteArray::fromStdString(path.native()).toPercentEncoding(kept));
  return uri;
}

Rendered renderThumbnailSource(const std::filesystem::path& path, PictureKind kind, QSize maxPixels,
                               std::atomic<int>& decoded, const render::Limits& limits,
                               const render::Stop& stop) {
  if (kind == PictureKind::none) return {};
  if (kind == PictureKind::pdf && !render::readsPdf()) return {};
  const render::Picture picture = kind == PictureKind::pdf
                                      ? render::pdfPage(path, 0, maxPixels, limits, stop)
                                      : render::image(path, maxPixels, limits, stop);
  // A file that no decoder recognises was not decoded; one that could not be
  // opened, or a renderer that is not there, tried nothing.
  switch (picture.outcome) {
    case render::Outcome::unrecognized:
    case render::Outcome::cannotOpen:
    case render::Outcome::unavailable:
      break;
    default:
      ++decoded;
  }
  // Gone, or not ours to read, or given up on by us: not the file's fault,
  // nothing remembered.
  return {picture.image, render::isFileFault(picture.outcome)};
}

}  // namespace tessel::detail
