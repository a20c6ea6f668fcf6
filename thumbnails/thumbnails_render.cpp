/*
 * Turns a source file into an image that fits a pixel box. The image reader gets the first try,
 * and a PDF is considered only when the reader declines and PDF support is built in. Both routes
 * count the attempt just before decoding, so a failed decode counts too, and both report failure
 * as a null image.
 */
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include "thumbnails/thumbnails_detail.h"

#ifdef TESSEL_HAS_PDF
#include <QPdfDocument>
#endif

namespace tessel::detail {
namespace {

// A size that already fits is returned as it is. The minimum of one pixel keeps extreme shapes
// drawable: 4000 × 10 in a 128 × 128 box would scale to 128 × 0 and becomes 128 × 1.
QSize fitted(QSize size, QSize box) {
  if (size.width() <= box.width() && size.height() <= box.height()) return size;
  return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage renderImage(QImageReader& reader, QSize maxPixels, std::atomic<int>& decoded) {
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  if (stored.isValid()) {
    // The scaled size applies to the pixels as stored, before the EXIF
    // rotation turns them.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // For a 256 × 128 limit, a turned 4000 × 3000 source is fitted into 128 × 256, giving 128 ×
    // 96, which the rotation makes 96 × 128.
    const QSize box = turned ? maxPixels.transposed() : maxPixels;
    const QSize target = fitted(stored, box);
    if (target != stored) reader.setScaledSize(target);
  }
  ++decoded;
  QImage image = reader.read();
  if (image.isNull()) return {};
  // The reader may not know the size before decoding, so the result is fitted again; when it
  // already fits, this changes nothing.
  const QSize target = fitted(image.size(), maxPixels);
  if (target != image.size()) {
    image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

#ifdef TESSEL_HAS_PDF
QImage renderPdf(const QString& path, QSize maxPixels, std::atomic<int>& decoded) {
  QPdfDocument document;
  ++decoded;
  if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) return {};
  const QSizeF points = document.pagePointSize(0);
  if (points.isEmpty()) return {};
  const QSize size =
      points.scaled(QSizeF(maxPixels), Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
  const QImage page = document.render(0, size);
  if (page.isNull()) return {};
  // Pages are paper: what they leave transparent shows white.
  QImage sheet(page.size(), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.drawImage(0, 0, page);
  return sheet;
}
#endif

}  // namespace

QImage renderThumbnailSource(const QString& path, QSize maxPixels, std::atomic<int>& decoded) {
  QImageReader reader(path);
  if (reader.canRead()) return renderImage(reader, maxPixels, decoded);
#ifdef TESSEL_HAS_PDF
  if (QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("application/pdf"))) {
    return renderPdf(path, maxPixels, decoded);
  }
#endif
  return {};
}

}  // namespace tessel::detail
