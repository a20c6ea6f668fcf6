#pragma once

// The shelf panel's content: a rounded glass card with a header (emblem,
// title, item count, close button, divider), a scrolling list of tiles with
// an arrow above and below it, and the tab handle at the right edge. The view
// is told everything and keeps no item model of its own; it reports through
// its signals, its tiles' included, which the controller connects.

#include <QAccessible>
#include <QRegion>
#include <QSizeF>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "panel_view/file_drop.h"
#include "store/shelf_entries.h"
#include "store/shelf_entry.h"

class QLabel;
class QMenu;
class QMimeData;
class QScrollArea;

namespace tessel {

class BorderLayer;
class EntryView;
class FillLayer;
class ShelfCloseButton;
class TabView;
class TileHost;

class ShelfView : public QWidget, private QAccessible::ActivationObserver {
  Q_OBJECT

 public:
  explicit ShelfView(QWidget* parent = nullptr);
  ~ShelfView() override;

  // Shows `entries` in their order. The list is read, not copied: it is the
  // shelf's own, and the view reads it until the next call, which comes
  // after each change to it. Only the rows in view, and a row of margin
  // above and below, have tiles; scrolling hands the tiles that leave the
  // view to the entries that come into it. Tiles of entries already shown
  // are kept as they are, so a call costs what the rows in view do, however
  // long the list. `pending` copies in flight show as "Copying…".
  void showEntries(const ShelfEntries& entries, int pending, const QSizeF& availableSize);
  // The same with a list of the view's own, copied from `entries`.
  using QWidget::update;
  void update(const std::vector<ShelfEntry>& entries, int pending, const QSizeF& availableSize);

  // What every tile asks for its drag-outs and menus; it outlives the view.
  void setTileHost(TileHost* host);

  // The open panel's size, as worked out by the last update.
  qreal idealWidth() const { return idealWidth_; }
  qreal idealHeight() const { return idealHeight_; }
  qreal singleColumnWidth() const;

  // The card (everything but the tab), made now if it is not yet: before
  // the shelf first opens, when the pointer comes onto the tab, or when a
  // drag enters. Until then the closed shelf has laid out no text.
  void prepareCard();
  bool hasCard() const { return card_ != nullptr; }

  // Progress of the slide, 0 closed to 1 open: the card shows from the first
  // step, the tab fades out by 55 %.
  void updateReveal(qreal progress);
  void setGlassOpacity(qreal opacity);
  // Whether the desktop shows partial transparency (a compositor runs).
  // Without one X shows translucent pixels as their premultiplied, darkened
  // colours, so the glass is painted opaque in its tint instead.
  void setTranslucent(bool translucent);

  // What of the view is painted, in its coordinates: the card's rounded
  // rectangle and the tab's outline, each while it shows. The window takes
  // it as its shape, so no black corners show where no compositor runs, and
  // clicks beside the outline reach the windows beneath.
  QRegion shapeRegion() const;

  // Where the desktop should blur what lies behind: the card, while its
  // glass shows (translucent, below full opacity); empty otherwise.
  QRegion blurRegion() const;

  // Whether a drop is taken now; on until the program starts quitting. A
  // setter rather than a question asked on every drag movement: the
  // controller knows when its answer changes.
  void setReceiving(bool receiving) { receiving_ = receiving; }
  bool isReceiving() const { return receiving_; }

  // The drop target. The panel forwards its drag events here: entering
  // and moving over it, leaving it, the check before the drop, the drop.
  // A drag started by one of the shelf's own tiles is refused at once and
  // changes nothing. Files are only ever copied in. A drag without files
  // may drop its content, once the panel has read it at the drop.
  Qt::DropAction updateFileDrag(const FileDrag& drag);
  void endFileDrag();
  bool canDropFiles(const FileDrag& drag) const;
  bool dropFiles(const FileDrag& drag);

  // The card's own context menu (its header, the list's empty area):
  // "Paste", enabled while the clipboard holds files or content the shelf
  // takes. The caller shows it.
  QMenu* cardMenu();
  // Adds what the clipboard holds, as a drop of it would.
  void paste();

 signals:
  // The card or the tab appeared or disappeared: shapeRegion() changed.
  void shapeChanged();

  // The tab or the close button was clicked.
  void toggleRequested();
  // Files that may drop are over the panel (again on every movement), or
  // they left or were dropped.
  void fileDragChanged(bool over);
  // Files were dropped and taken: their paths, the drop's own bytes.
  void filesDropped(const std::vector<std::filesystem::path>& paths);
  // Content that is no file (an image, a link, text) was dropped or pasted.
  void contentDropped(const DroppedContent& content);
  // A tile asks for the preview of its entry, or its removal.
  void previewRequested(const ShelfEntry& entry);
  void removeRequested(const ShelfEntry& entry);
  // A tile's drag-out started (true) or ended (false).
  void dragOutChanged(bool dragging);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class ShelfViewTestPeer;

  // Assistive technology reads the shelf's items and count while it is
  // closed, too: with it on, the card is there.
  void accessibilityActiveChanged(bool active) override;

  static bool canPaste(const QMimeData* data);
  void fillCard();
  void layoutNow();
  bool glassShown() const;
  void applyAppearance();
  void applyGlass();
  void showDropHighlight(bool on);
  void applyReveal();
  void updateScrollArrows();
  void placeTiles();
  void scrollBy(int delta);
  void toggleShelf();
  EntryView* makeTile(const ShelfEntry& entry);
  void retire(EntryView* tile);

  TabView* tab_ = nullptr;
  ShelfCloseButton* close_ = nullptr;
  QWidget* card_ = nullptr;
  QWidget* background_ = nullptr;
  QWidget* glass_ = nullptr;
  FillLayer* tint_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* emblem_ = nullptr;
  FillLayer* headerDivider_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ShelfCloseButton* scrollUp_ = nullptr;
  ShelfCloseButton* scrollDown_ = nullptr;
  BorderLayer* border_ = nullptr;
  QWidget* list_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  // What the last call gave: the shelf's list, or ownEntries_.
  const ShelfEntries* entries_;
  ShelfEntries ownEntries_;
  int columns_ = 1;
  // What the card shows of them, kept while there is no card.
  QString countText_;
  QSize listSize_{0, 0};
  TileHost* tileHost_ = nullptr;
  // The tiles of the entries [tilesBegin_, tilesBegin_ + tiles_.size()), in order.
  std::vector<EntryView*> tiles_;
  std::size_t tilesBegin_ = 0;

  qreal glassOpacity_ = 0.75;
  bool translucent_ = true;
  bool receiving_ = true;
  bool highlighted_ = false;
  qreal revealProgress_ = 0;
  qreal idealHeight_;
  qreal idealWidth_;
  bool needsVerticalScroll_ = false;
};

}  // namespace tessel
