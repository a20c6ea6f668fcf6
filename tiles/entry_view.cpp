#include "tiles/entry_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

#include "look/look.h"
#include "thumbnails/file_icons.h"
#include "thumbnails/thumbnails.h"
#include "transfer/drag_out.h"
#include "transfer/file_clipboard.h"
#include "tiles/entry_accessible.h"
#include "tiles/entry_picture.h"
#include "tiles/tile_host.h"

namespace tessel {
namespace {

// The picture 9 below the tile's top, centred; the name under it, 8 above
// the tile's bottom.
QRect pictureFrame(qreal width) {
  return QRectF((width - EntryView::kPictureSize.width()) * 0.5, 9, EntryView::kPictureSize.width(),
                EntryView::kPictureSize.height())
      .toRect();
}
QRect nameFrame(qreal width) {
  return QRectF(6, 75, width - 12, 21).toRect();
}

}  // namespace

EntryView::EntryView(ShelfEntry entry, qreal width, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)) {
  resize(qRound(width), kHeight);
  // A press acts at once: the panel never takes focus, and the tile needs none.
  setFocusPolicy(Qt::NoFocus);
  installEntryAccessibility();

  nameLabel_ = label(QString(), 13, QFont::Medium, TextColor::ink);
  nameLabel_->setParent(this);
  nameLabel_->setObjectName(QStringLiteral("name"));
  nameLabel_->setAlignment(Qt::AlignCenter);
  nameLabel_->setGeometry(nameFrame(width));
  nameLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  nameLabel_->installEventFilter(this);

  picture_ = new EntryPicture(QIcon(), this);
  picture_->setObjectName(QStringLiteral("picture"));
  picture_->setGeometry(pictureFrame(width));
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);

  showEntry();
}

void EntryView::setEntry(ShelfEntry entry) {
  if (entry == entry_) return;
  downPoint_.reset();
  for (QMenu* menu : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) menu->close();
  entry_ = std::move(entry);
  showEntry();
}

void EntryView::showEntry() {
  request_.reset();  // cancels the last entry's thumbnail
  name_ = QFile::decodeName(entry_.file().filename().c_str());
  setAccessibleName(name_);
  setToolTip(name_);
  elideName();

  // The type from the name (and one stat for folders) only: the main thread
  // never reads a file. A name that tells nothing is typed from its content
  // by the thumbnail service, which then hands the type back.
  const bool folder = entry_.isFolder();
  picture_->reset(fileIcon(entry_.file(), TypeFrom::name, folder));
  if (folder) return;

  const qreal scale = thumbnailScale(QGuiApplication::primaryScreen());
  const QPointer<EntryView> self(this);
  request_ = ThumbnailService::shared().request(
      entry_.file(), QSizeF(kPictureSize), scale,
      [self](const QImage& image) {
        if (self) self->showThumbnail(image);
      },
      [self](const QString& mimeType) {
        if (self) self->showContentType(mimeType);
      });
}

// Destroying the request cancels it.
EntryView::~EntryView() = default;

QPixmap EntryView::currentPicture() const {
  return picture_->current();
}

bool EntryView::showsThumbnail() const {
  return picture_->showsThumbnail();
}

void EntryView::showThumbnail(const QImage& image) {
  if (picture_->showsThumbnail() || image.isNull()) return;
  picture_->setThumbnail(QPixmap::fromImage(image));
}

void EntryView::showContentType(const QString& mimeType) {
  static const QMimeDatabase database;
  picture_->setIcon(iconForMimeType(database.mimeTypeForName(mimeType)));
}

void EntryView::elideName() {
  const int room = nameLabel_->contentsRect().width();
  nameLabel_->setText(nameLabel_->fontMetrics().elidedText(name_, Qt::ElideMiddle, room));
}

bool EntryView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == nameLabel_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
    elideName();
  }
  return QWidget::eventFilter(watched, event);
}

QMenu* EntryView::menu() {
  auto* menu = new QMenu(this);
  // A menu belongs to the entry it was opened for: should the tile show
  // another one by the time a command is chosen, the command does nothing.
  const std::string container = entry_.containerBytes();
  QObject::connect(menu->addAction(QStringLiteral("Preview")), &QAction::triggered, this,
                   [this, container] {
                     if (entry_.containerBytes() == container) openPreview();
                   });
  QObject::connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, this,
                   [this, container] {
                     if (entry_.containerBytes() == container) copyToClipboard();
                   });
  QObject::connect(menu->addAction(QStringLiteral("Remove from Shelf")), &QAction::triggered, this,
                   [this, container] {
                     if (entry_.containerBytes() == container) removeEntry();
                   });
  return menu;
}

void EntryView::openPreview() {
  emit previewRequested();
}

void EntryView::copyToClipboard() {
  TileHost* host = host_;
  copyStoredFile(entry_.file().native(), host ? host->fileTransferPortal() : nullptr,
                 [host](const PlatformError& error) { host->fileTransferFailed(error); });
}

void EntryView::removeEntry() {
  emit removeRequested();
}

bool EntryView::accessibilityPerformPress() {
  openPreview();
  return true;
}

void EntryView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* shown = menu();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  if (host_) host_->prepareMenu(*shown);
  shown->popup(event->globalPos());
  event->accept();
}

void EntryView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) downPoint_ = event->position();
}

void EntryView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!downPoint_) return;
  const QPointF p = event->position();
  if (std::hypot(p.x() - downPoint_->x(), p.y() - downPoint_->y()) < kDragThreshold) return;
  // From here on this press is neither a click nor a second drag.
  downPoint_.reset();
  if (!host_) return;
  std::shared_ptr<ShelfExport> shelfExport = host_->makeExport(entry_);
  if (!shelfExport) return;
  startDrag(std::move(shelfExport), p);
}

void EntryView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QPointF p = event->position();
  // Half-open bounds, so that of two adjacent tiles exactly one holds a point.
  const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
  const bool click = downPoint_.has_value() && inside;
  downPoint_.reset();
  if (click) openPreview();
}

void EntryView::startDrag(std::shared_ptr<ShelfExport> shelfExport, QPointF) {
  // The shelf keeps a tile whose drag is under way until the drag has ended
  // (its end must still be reported), but the drag's nested event loop may
  // run anything: the tile is looked at again only through the guard.
  TileHost* host = host_;
  startFileDrag(
      this, std::move(shelfExport), currentPicture(), host->dragTransports(), host->fileDragOffer(),
      [self = QPointer<EntryView>(this)](bool dragging) {
        if (!self) return;
        self->draggingOut_ = dragging;
        emit self->dragChanged(dragging);
      },
      host->fileTransferPortal(),
      // The host outlives every tile, and the portal answers on the main thread.
      [host](const PlatformError& error) { host->fileTransferFailed(error); });
}

}  // namespace tessel
