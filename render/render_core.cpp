#include "render/render_core.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <optional>

#include "pdf/pdf.h"
#include "render/svg_contents.h"

namespace tessel::render::core {
namespace {

using protocol::Status;

QSize fitted(QSize size, QSize box) {
  if (size.width() <= box.width() && size.height() <= box.height()) return size;
  return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Smooth scaling is faithful only in full colour: QImage scales 1-bit and
// palette images in their own format, picking among their few colours (a
// 1-bit picture came out as black-and-white noise). Everything is scaled,
// and handed on, as 8-bit RGB, with alpha where the image has any.
bool isFullColour(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

QImage inFullColour(const QImage& image) {
  if (isFullColour(image.format())) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                       : QImage::Format_RGB32);
}

Status statusOf(pdf::Error error) {
  switch (error) {
    case pdf::Error::none:
      return Status::done;
    case pdf::Error::unavailable:
      return Status::unavailable;
    case pdf::Error::fileNotFound:
    case pdf::Error::unreadable:
      return Status::unreadable;
    case pdf::Error::passwordProtected:
      return Status::passwordProtected;
    case pdf::Error::unsupportedSecurity:
      return Status::unsupportedSecurity;
    case pdf::Error::other:
      break;
  }
  return Status::other;
}

Picture decoded(QImageReader& reader, QSize box) {
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  // A scaled read is scaled in the format the file decodes to (the PNG
  // reader does so after decoding); only a full-colour one may be scaled so,
  // and JPEG's then decodes at the smaller size, which saves the most.
  if (stored.isValid() && isFullColour(reader.imageFormat())) {
    // The scaled size applies to the pixels as stored, before the EXIF
    // rotation turns them.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = fitted(stored, turned ? box.transposed() : box);
    if (target != stored) reader.setScaledSize(target);
  }
  QImage picture = reader.read();
  if (picture.isNull()) return {{}, Status::unreadable};
  picture = inFullColour(picture);
  const QSize target = fitted(picture.size(), box);
  if (target != picture.size()) {
    picture = picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return {picture, Status::done};
}

// Text in a drawing needs Qt's font database, and that a QGuiApplication,
// which the renderer otherwise does without: one is made for drawings only,
// on the offscreen platform (no display is ever opened), and kept until the
// process ends after its one picture.
void prepareFonts() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tessel-render";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

}  // namespace

Picture image(QIODevice& input, QSize box) {
  QImageReader reader(&input);
  if (!reader.canRead()) return {{}, Status::unrecognized};
  const QByteArray format = reader.format();
  if (format != "svg" && format != "svgz") return decoded(reader, box);
  // Drawn from what the file itself holds only (see svg_contents.h).
  if (!input.seek(0)) return {{}, Status::unreadable};
  const QByteArray document = input.read(kMaxSvgBytes + 1);
  const std::optional<QByteArray> own = selfContainedSvg(document);
  if (!own) return {{}, Status::unreadable};
  QBuffer buffer;
  buffer.setData(*own);
  if (!buffer.open(QIODevice::ReadOnly)) return {{}, Status::other};
  prepareFonts();
  QImageReader svg(&buffer, "svg");
  svg.setAutoDetectImageFormat(false);
  return decoded(svg, box);
}

Picture pdfPage(const QString& path, int page, QSize box) {
  pdf::Error error = pdf::Error::none;
  const QImage rendered = pdf::renderPage(path, page, box, &error);
  if (rendered.isNull()) return {{}, error == pdf::Error::none ? Status::other : statusOf(error)};
  // Pages are paper: what they leave transparent shows white.
  QImage sheet(rendered.size(), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.drawImage(0, 0, rendered);
  painter.end();
  return {sheet, Status::done};
}

PageSizes pdfPageSizes(const QString& path) {
  pdf::Error error = pdf::Error::none;
  QList<QSizeF> sizes = pdf::pageSizes(path, &error);
  if (sizes.isEmpty())
    return {{}, error == pdf::Error::none ? Status::unreadable : statusOf(error)};
  return {std::move(sizes), Status::done};
}

}  // namespace tessel::render::core
