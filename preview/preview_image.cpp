// Images, scaled down to fit the window and never up, keeping their shape.
// No decoder runs here: the picture is made by a renderer process
// (render/renderer.h), with its limits on time and memory, off the main
// thread. Until it comes the view is blank; a file the renderer cannot read,
// or that makes it overrun its limits or crash, turns the view into the
// information card saying why.

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/open_file.h"
#include "preview/render_jobs.h"
#include "preview/viewers.h"
#include "thumbnails/file_icons.h"

namespace tessel::preview {
namespace {

render::Limits& imageLimits() {
  static render::Limits limits;
  return limits;
}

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

class ImageView : public QWidget {
 public:
  ImageView(const fs::path& file, QWidget* parent)
      : QWidget(parent), file_(file), wanted_(std::make_shared<std::atomic<bool>>(true)) {
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    const QSize box(decodeLimit(), decodeLimit());
    const render::Limits limits = imageLimits();
    offMainThread(
        this, wanted_,
        [file, box, limits](const render::Stop& stop) {
          return render::image(file, box, limits, stop);
        },
        [](ImageView& view, const render::Picture& picture) { view.take(picture); });
  }
  // Its renderer, if still at work, is killed.
  ~ImageView() override { *wanted_ = false; }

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
  void take(const render::Picture& picture) {
    if (picture.outcome == render::Outcome::done && !picture.image.isNull()) {
      image_ = picture.image;
      scaled_ = {};
      update();
      return;
    }
    // The card as it shows elsewhere, filling the view.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeInfoCard(
        file_, fileType(file_, TypeFrom::nameAndContent, false),
        reasonFor(file_, picture.outcome, picture.error, "because its image data can’t be read."),
        this));
  }

  QRectF imageRect() const {
    QSizeF size = image_.size();
    const QSizeF room = this->size();
    if (size.width() > room.width() || size.height() > room.height()) {
      size = size.scaled(room, Qt::KeepAspectRatio);
    }
    const QPointF origin((room.width() - size.width()) / 2, (room.height() - size.height()) / 2);
    return QRectF(origin, size).toAlignedRect();
  }

  const fs::path file_;
  // Cleared as the view goes: the renderer working for it is killed.
  const std::shared_ptr<std::atomic<bool>> wanted_;
  QImage image_;
  QPixmap scaled_;
};

}  // namespace

Result<QWidget*> makeImageView(const fs::path& file, QWidget* parent) {
  // One that cannot be opened gets the card at once, with the system's reason.
  const auto input = openForReading(file);
  if (!input) return input.error();
  return static_cast<QWidget*>(new ImageView(file, parent));
}

void setImageRenderLimits(const render::Limits& limits) {
  imageLimits() = limits;
}

}  // namespace tessel::preview
