#include "transfer/drag_out.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include "desktop/kde_promise.h"
#include "platform/x11/xds_source.h"
#include "transfer/shelf_export.h"

namespace tessel {
namespace {

constexpr const char* kDirectSaveFormat = "XdndDirectSave0";

// Our own windows never take the item, whatever they would accept otherwise:
// the drag events of this drag are refused before any widget sees them.
class OwnWindowsRefuse final : public QObject {
 public:
  explicit OwnWindowsRefuse(const QMimeData* data) : data_(data) { qApp->installEventFilter(this); }
  ~OwnWindowsRefuse() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData() != data_) return false;
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  const QMimeData* data_;
};

QPixmap dragImage(const QPixmap& image, qreal pixelRatio) {
  QPixmap canvas(kDragImageSize * pixelRatio);
  canvas.setDevicePixelRatio(pixelRatio);
  canvas.fill(Qt::transparent);
  if (!image.isNull()) {
    const QSizeF logical = image.deviceIndependentSize();
    const QSizeF fitted = logical.scaled(QSizeF(kDragImageSize), Qt::KeepAspectRatio);
    const QRectF target((kDragImageSize.width() - fitted.width()) / 2,
                        (kDragImageSize.height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, image, QRectF(image.rect()));
  }
  return canvas;
}

XdsSource::Writer writerFor(std::shared_ptr<ShelfExport> shelfExport) {
  return [shelfExport = std::move(shelfExport)](const std::string& destination,
                                                std::function<void(bool)> done) {
    shelfExport->write(destination, [done = std::move(done)](std::optional<PlatformError> error) {
      done(!error.has_value());
    });
  };
}

}  // namespace

void startFileDrag(QWidget* source, std::shared_ptr<ShelfExport> shelfExport, const QPixmap& image,
                   std::function<void(bool)> dragChanged) {
  if (!source || !shelfExport) return;

  auto* data = new QMimeData;
  data->setData(kDirectSaveFormat, QByteArray());
  // Qt deletes the drag itself: on X11 when the drop transaction ends, which
  // can be after exec returns, so nothing here may outlive that on its own.
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  drag->setPixmap(dragImage(image, source->devicePixelRatioF()));
  drag->setHotSpot(kDragHotSpot);

  // The offered name is the stored name's own bytes, whatever its encoding.
  const std::string fileName = shelfExport->provider().fileName.native();
  XdsSource* xds = XdsSource::forApplication();
  if (xds) xds->offer(fileName, writerFor(shelfExport));
  // KDE's receivers take the promise over D-Bus instead; GTK's ignore these
  // two formats and still choose XdndDirectSave0.
  KdePromise* kde = KdePromise::forApplication();
  if (kde &&
      kde->offer(fileName, [shelfExport](const std::string& destination, KdePromise::Done done) {
        shelfExport->write(destination, std::move(done));
      })) {
    data->setData(KdePromise::kServiceFormat, kde->serviceName());
    data->setData(KdePromise::kPathFormat, kde->objectPath());
  }

  if (dragChanged) dragChanged(true);
  Qt::DropAction action = Qt::IgnoreAction;
  {
    OwnWindowsRefuse refuse(data);
    action = drag->exec(Qt::CopyAction, Qt::CopyAction);
  }
  // Qt::IgnoreAction means nothing was dropped: Qt sends no drop message then.
  if (xds) xds->dragEnded(action != Qt::IgnoreAction);
  if (kde) kde->dragEnded(action != Qt::IgnoreAction);
  if (dragChanged) dragChanged(false);
}

}  // namespace tessel
