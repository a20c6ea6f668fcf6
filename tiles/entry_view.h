#pragma once

#include <QPointF>
#include <QWidget>
#include <memory>
#include <optional>

#include "store/shelf_entry.h"

class QLabel;
class QMenu;

namespace tessel {

class ShelfExport;
class ThumbnailRequest;
class EntryPicture;
class TileHost;

// One tile of the shelf: the item's icon (later its thumbnail) and name.
// It knows nothing of the controller: it reports through its signals and
// asks its host what it needs answered at once.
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
  // acts on the new entry. The signals then speak of the new entry.
  void setEntry(ShelfEntry entry);

  // What the tile asks for a drag-out and before a context menu opens; it
  // outlives the tile. None: no drag starts and menus open as they are.
  void setHost(TileHost* host) { host_ = host; }

  // Whether the tile's item is being dragged out.
  bool isDraggingOut() const { return draggingOut_; }

  // The picture's current image: the thumbnail once it arrived, else the icon.
  QPixmap currentPicture() const;
  bool showsThumbnail() const;
  // Whether a thumbnail was asked for (files only).
  bool hasThumbnailRequest() const { return request_ != nullptr; }

  // The context menu, made anew on every call, a child of the tile.
  QMenu* menu();
  // The menu's commands, which the signals below report.
  void openPreview();
  void removeEntry();
  // Puts the stored file on the clipboard, to be pasted as a copy.
  void copyToClipboard();
  // The accessibility press: a click's preview; succeeds in any case.
  bool accessibilityPerformPress();

 signals:
  // A click, the menu's Preview or the accessibility press.
  void previewRequested();
  // The menu's "Remove from Shelf", or its accessible action.
  void removeRequested();
  // True before a drag-out starts, false once it has ended, however it ended.
  void dragChanged(bool dragging);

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
  TileHost* host_ = nullptr;
  bool draggingOut_ = false;
};

}  // namespace tessel
