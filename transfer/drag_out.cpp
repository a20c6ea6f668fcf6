#include "transfer/drag_out.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>

#include "platform/file_drag_offer.h"
#include "platform/file_promise.h"
#include "platform/file_transfer.h"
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

// How long a transfer's key still gives the file after a drop: as long as
// the file itself is served to late readers.
constexpr std::chrono::seconds kTransferAfterDrop{60};

// How long a drag whose types are fixed as it starts waits for the
// portal's key: it answers within a millisecond or two when it runs at
// all, and a drag that waits longer is felt.
constexpr std::chrono::milliseconds kKeyWait{100};

// A portal's transfer of one drag, which may be started when its key comes.
struct DragTransfer {
  bool dragging = true;
  std::optional<std::string> key;
};

// With a per-receiver offer, the transfer starts without waiting for the
// portal: the drag must not wait for another program, and a key that
// comes late reaches only the receivers entered after it. Without one
// (Wayland: a data source's types are set once, before the drag starts),
// the key is waited for, briefly, and goes into `data` itself, or the drag
// goes without it.
std::shared_ptr<DragTransfer> startTransfer(FileTransferPortal* portal, FileDragOffer* fileOffer,
                                            QMimeData& data, const std::string& stored,
                                            std::function<void(const PlatformError&)> failed) {
  auto transfer = std::make_shared<DragTransfer>();
  if (!portal || !portal->available()) return transfer;
  if (!fileOffer) {
    Result<std::string> key = portal->startWithin(stored, kKeyWait);
    if (!key) {
      if (failed) failed(key.error());
      return transfer;
    }
    data.setData(QString::fromLatin1(kFileTransferFormat), QByteArray::fromStdString(key.value()));
    transfer->key = std::move(key).value();
    return transfer;
  }
  portal->start(stored,
                [transfer, portal, fileOffer, failed = std::move(failed)](Result<std::string> key) {
                  if (!key) {
                    if (failed) failed(key.error());
                    return;
                  }
                  if (!transfer->dragging) {
                    portal->stop(key.value());
                    return;
                  }
                  transfer->key = key.value();
                  fileOffer->addFileFormat(kFileTransferFormat, key.value());
                });
  return transfer;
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
                   std::function<void(bool)> dragChanged, FileTransferPortal* portal,
                   std::function<void(const PlatformError&)> portalFailed) {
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

  const std::shared_ptr<DragTransfer> transfer =
      startTransfer(portal, fileOffer, *data, stored, std::move(portalFailed));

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
  transfer->dragging = false;
  if (transfer->key) {
    portal->stop(*transfer->key, action != Qt::IgnoreAction
                                     ? std::chrono::milliseconds(kTransferAfterDrop)
                                     : std::chrono::milliseconds(0));
  }
  if (dragChanged) dragChanged(false);
}

void cancelFileDrag() {
  QDrag::cancel();
}

}  // namespace tessel
