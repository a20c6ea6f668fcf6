#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/shelf_entry.h"

class QLabel;
class QMenu;

namespace tessel {

class FileDragOffer;
class FilePromiseTransport;
class ShelfExport;
class ThumbnailRequest;
class EntryPicture;

// One tile of the shelf: the item's icon (later its thumbnail) and name.
// It knows nothing of the controller; it reports through the callbacks.
// The shelf keeps tiles only for the rows in view and hands a tile that
// scrolled away the entry that scrolls in (setEntry), so a tile shows one
// entry at a time, not one for its whole life.
class EntryView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 104;
  static constexpr QSize kPictureSize{64, 61};
  // Movement from the press point, in logical pixels, at which a press becomes a drag.
  static constexpr qreal kDragThreshold = 4.0;

  EntryView(ShelfEntry entry, qreal width, QWidget* parent = nullptr);
  ~EntryView() override;

  const ShelfEntry& entry() const { return entry_; }
  // Shows another entry: its name, icon and, later, thumbnail. A press in
  // progress is forgotten and an open context menu closes, so that neither
  // acts on the new entry. The callbacks stay as they are: whoever hands
  // the tile a new entry sets them again.
  void setEntry(ShelfEntry entry);

  std::function<void()> preview;
  std::function<void()> remove;
  std::function<void(bool)> dragChanged;
  std::function<std::shared_ptr<ShelfExport>()> makeExport;
  // What a drag-out offers the item through, in order; they outlive the tile.
  std::vector<FilePromiseTransport*> dragTransports;
  // What offers the stored file itself on a drag-out; it outlives the tile.
  FileDragOffer* fileOffer = nullptr;
  // Called with each context menu before it opens; none: nothing to do.
  std::function<void(QMenu&)> prepareMenu;

  // The picture's current image: the thumbnail once it arrived, else the icon.
  QPixmap currentPicture() const;
  bool showsThumbnail() const;
  // Whether a thumbnail was asked for (files only).
  bool hasThumbnailRequest() const { return request_ != nullptr; }

  // The context menu, made anew on every call, a child of the tile.
  QMenu* menu();
  // The menu's commands; each does nothing when its callback is absent.
  void openPreview();
  void removeEntry();
  // Puts the stored file on the clipboard, to be pasted as a copy.
  void copyToClipboard();
  // The accessibility press: a click's preview; succeeds in any case.
  bool accessibilityPerformPress();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showEntry();
  void elideName();
  void showThumbnail(const QImage& image);
  void showContentType(const QString& mimeType);
  // Carries the item out; `at` is the pointer in the tile's coordinates.
  void startDrag(std::shared_ptr<ShelfExport> shelfExport, QPointF at);

  ShelfEntry entry_;
  QString name_;
  QLabel* nameLabel_ = nullptr;
  EntryPicture* picture_ = nullptr;
  std::optional<QPointF> downPoint_;
  std::unique_ptr<ThumbnailRequest> request_;
};

}  // namespace tessel
