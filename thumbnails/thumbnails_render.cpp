#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "pdf/pdf.h"
#include "platform/open_file.h"
#include "thumbnails/thumbnails_detail.h"

namespace tessel::detail {
namespace {

QSize fitted(QSize size, QSize box) {
  if (size.width() <= box.width() && size.height() <= box.height()) return size;
  return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Smooth scaling is faithful only in full colour: QImage scales 1-bit and
// palette images in their own format, picking among their few colours (a
// 1-bit picture came out as black-and-white noise). Everything is scaled,
// and written to the shared cache, as 8-bit RGB, with alpha where the image
// has any.
bool isFullColour(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

QImage inFullColour(const QImage& image) {
  if (isFullColour(image.format())) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                       : QImage::Format_RGB32);
}

QImage renderImage(QImageReader& reader, QSize maxPixels, std::atomic<int>& decoded) {
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  // A scaled read is scaled in the format the file decodes to (the PNG
  // reader does so after decoding); only a full-colour one may be scaled so,
  // and JPEG's then decodes at the smaller size, which saves the most.
  if (stored.isValid() && isFullColour(reader.imageFormat())) {
    // The scaled size applies to the pixels as stored, before the EXIF
    // rotation turns them.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize box = turned ? maxPixels.transposed() : maxPixels;
    const QSize target = fitted(stored, box);
    if (target != stored) reader.setScaledSize(target);
  }
  ++decoded;
  QImage image = reader.read();
  if (image.isNull()) return {};
  image = inFullColour(image);
  const QSize target = fitted(image.size(), maxPixels);
  if (target != image.size()) {
    image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

Rendered renderPdf(const QFile& file, QSize maxPixels, std::atomic<int>& decoded) {
  if (!pdf::available()) return {};
  ++decoded;
  pdf::Error error = pdf::Error::none;
  const QImage page = pdf::renderFirstPage(descriptorPath(file), maxPixels, &error);
  if (page.isNull()) return {{}, error != pdf::Error::fileNotFound};
  // Pages are paper: what they leave transparent shows white.
  QImage sheet(page.size(), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.drawImage(0, 0, page);
  return {sheet, false};
}

}  // namespace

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
                               std::atomic<int>& decoded) {
  if (kind == PictureKind::none) return {};
  // Gone, or not ours to read: not the file's fault, nothing remembered.
  const auto file = openForReading(path);
  if (!file) return {};
  switch (kind) {
    case PictureKind::none:
      return {};
    case PictureKind::pdf:
      return renderPdf(*file.value(), maxPixels, decoded);
    case PictureKind::image: {
      // The content decides the format, so a picture with the wrong suffix
      // still shows.
      QImageReader reader(file.value().get());
      if (!reader.canRead()) return {{}, true};
      QImage image = renderImage(reader, maxPixels, decoded);
      return {image, image.isNull()};
    }
  }
  return {};
}

}  // namespace tessel::detail
