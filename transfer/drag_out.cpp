#include "transfer/drag_out.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include "platform/file_drag_offer.h"
#include "platform/file_promise.h"
#include "platform/uri/uri_list.h"
#include "transfer/shelf_export.h"

namespace tessel {
namespace {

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

FilePromiseTransport::Writer writerFor(std::shared_ptr<ShelfExport> shelfExport) {
  return [shelfExport = std::move(shelfExport)](const std::string& destination,
                                                FilePromiseTransport::Done done) {
    shelfExport->write(destination, std::move(done));
  };
}

}  // namespace

void startFileDrag(QWidget* source, std::shared_ptr<ShelfExport> shelfExport, const QPixmap& image,
                   std::vector<FilePromiseTransport*> transports, FileDragOffer* fileOffer,
                   std::function<void(bool)> dragChanged) {
  if (!source || !shelfExport) return;

  auto* data = new QMimeData;
  // Qt deletes the drag itself: on X11 when the drop transaction ends, which
  // can be after exec returns, so nothing here may outlive that on its own.
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  drag->setPixmap(dragImage(image, source->devicePixelRatioF()));
  drag->setHotSpot(kDragHotSpot);

  // A receiver takes the first format it speaks: GTK's choose X Direct
  // Save, KDE's the D-Bus promise, and each ignores the other's formats.
  // The offered name is the stored name's own bytes, whatever its encoding.
  const std::string fileName = shelfExport->promise().fileName.native();
  for (FilePromiseTransport* transport : transports) {
    transport->offer(*data, fileName, writerFor(shelfExport));
  }
  // Everything else reads a file list: the stored copy itself, never moved
  // (the drag allows copying only).
  const std::string stored = shelfExport->entry().file().native();
  if (fileOffer) {
    std::vector<std::string> promiseFormats;
    for (const QString& format : data->formats()) promiseFormats.push_back(format.toStdString());
    fileOffer->offer(*data, stored, std::move(promiseFormats));
  } else {
    data->setData(QStringLiteral("text/uri-list"),
                  QByteArray::fromStdString(xds::uriListOf(stored)));
  }

  if (dragChanged) dragChanged(true);
  Qt::DropAction action = Qt::IgnoreAction;
  {
    OwnWindowsRefuse refuse(data);
    action = drag->exec(Qt::CopyAction, Qt::CopyAction);
  }
  // Qt::IgnoreAction means nothing was dropped: Qt sends no drop message then.
  for (FilePromiseTransport* transport : transports)
    transport->dragEnded(action != Qt::IgnoreAction);
  if (fileOffer) fileOffer->dragEnded(action != Qt::IgnoreAction);
  if (dragChanged) dragChanged(false);
}

void cancelFileDrag() {
  QDrag::cancel();
}

}  // namespace tessel
