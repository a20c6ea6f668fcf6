// Images, scaled down to fit the window and never up, keeping their shape.

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/open_file.h"
#include "preview/viewers.h"

namespace tessel::preview {
namespace {

class ImageView : public QWidget {
 public:
  ImageView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    const QRectF target = imageRect();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (target.size() * ratio).toSize();
    // Rescaling once per size keeps painting cheap while the window resizes
    // and gives a smooth result, unlike scaling in the painter.
    if (scaled_.isNull() || scaled_.size() != pixels) {
      scaled_ = QPixmap::fromImage(
          image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      scaled_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), scaled_);
  }

 private:
  QRectF imageRect() const {
    QSizeF size = image_.size();
    const QSizeF room = this->size();
    if (size.width() > room.width() || size.height() > room.height()) {
      size = size.scaled(room, Qt::KeepAspectRatio);
    }
    const QPointF origin((room.width() - size.width()) / 2, (room.height() - size.height()) / 2);
    return QRectF(origin, size).toAlignedRect();
  }

  QImage image_;
  QPixmap scaled_;
};

// Pixels worth decoding: enough for the largest screen at its density.
// Formats that can decode at a reduced size (JPEG) then skip most of the work
// of a large photo.
int decodeLimit() {
  int side = 2048;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QSize size = screen->size() * screen->devicePixelRatio();
    side = std::max({side, size.width(), size.height()});
  }
  return side;
}

}  // namespace

Result<QWidget*> makeImageView(const fs::path& file, QWidget* parent) {
  const auto input = openForReading(file);
  if (!input) return input.error();
  QImageReader reader(input.value().get());
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  const int limit = decodeLimit();
  if (stored.isValid() && (stored.width() > limit || stored.height() > limit)) {
    reader.setScaledSize(stored.scaled(limit, limit, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) {
    return previewError(
        file, TesselErrc::unreadableContent,
        QStringLiteral("because its image data can’t be read (%1).").arg(reader.errorString()));
  }
  return static_cast<QWidget*>(new ImageView(std::move(image), parent));
}

}  // namespace tessel::preview
