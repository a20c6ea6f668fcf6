#pragma once

// What the renderer process does with the file it is given: decoding and
// rasterising, the code whose faults (hangs, crashes, runaway memory) must
// never reach the shelf. Only tessel-render and the benchmark that measures
// it against its in-process use link this.

#include <QIODevice>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "render/protocol.h"

namespace tessel::render::core {

struct Picture {
  QImage image;  // 32 bits a pixel: RGB32, or ARGB32 (premultiplied or not) where it has alpha
  protocol::Status status = protocol::Status::other;
};

// The image in `input` (its format found from its content), EXIF
// orientation applied, fitted into `box` and never larger than stored.
Picture image(QIODevice& input, QSize box);

// Page `page` of the PDF that `path` names, fitted into `box`, on white.
Picture pdfPage(const QString& path, int page, QSize box);

struct PageSizes {
  QList<QSizeF> sizes;  // points
  protocol::Status status = protocol::Status::other;
};
PageSizes pdfPageSizes(const QString& path);

}  // namespace tessel::render::core
