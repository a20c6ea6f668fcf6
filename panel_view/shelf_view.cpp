#include "panel_view/shelf_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "panel_view/card_layers.h"
#include "panel_view/content_drop.h"
#include "look/look.h"
#include "panel_view/shape_region.h"
#include "panel_view/shelf_close_button.h"
#include "look/shelf_colors.h"
#include "panel_view/shelf_layout.h"
#include "panel_view/tab_view.h"
#include "tiles/entry_view.h"
#include "tiles/tile_host.h"

namespace tessel {
namespace {

// The header's title slot is as wide as the title in the system font the
// layout was made for; wider desktop fonts (DejaVu Sans is) would run into
// the emblem, so the size comes down until the word fits.
constexpr int kTitleWidth = 58;
constexpr int kTitleMargin = 2;

void fitToWidth(QLabel& label, int width) {
  QFont font = label.font();
  while (font.pixelSize() > 11 &&
         QFontMetricsF(font).horizontalAdvance(label.text()) > width - 2 * kTitleMargin) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  label.setFont(font);
}

// The count's font size, and the smallest it comes down to when even the
// header's width is not enough (a million items and more).
constexpr int kCountSize = 12;
constexpr int kSmallestCount = 8;

// The count label widens within the header for a long count (1000 items and
// more are wider than its slot), so that the whole number shows.
void fitCount(QLabel& label, const ShelfFrames& f) {
  QFont font = label.font();
  font.setPixelSize(kCountSize);
  const auto needed = [&] {
    return QFontMetricsF(font).horizontalAdvance(label.text()) + 2 * kTitleMargin;
  };
  QRectF frame = countFrame(f, needed());
  while (needed() > frame.width() && font.pixelSize() > kSmallestCount) {
    font.setPixelSize(font.pixelSize() - 1);
    frame = countFrame(f, needed());
  }
  label.setFont(font);
  // Whole pixels that take in all of the frame, so no part of a glyph is lost.
  label.setGeometry(frame.toAlignedRect());
}

constexpr qreal kEmblemSize = 34;

// The application's icon, as the About window shows it; a program started
// without one gets the layers symbol in the header's ink.
QPixmap emblemPicture(const QPalette& palette, qreal devicePixelRatio) {
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) {
    const int side = static_cast<int>(kEmblemSize);
    return icon.pixmap(QSize(side, side), devicePixelRatio);
  }
  const std::optional<QPixmap> glyph =
      symbol(Glyph::shelf, kEmblemSize, QFont::Normal, devicePixelRatio);
  return glyph ? tinted(*glyph, textColor(TextColor::ink, palette)) : QPixmap();
}

QWidget* decoration(QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  return widget;
}

}  // namespace

ShelfView::ShelfView(QWidget* parent)
    : QWidget(parent),
      entries_(&ownEntries_),
      countText_(countText(0, 0)),
      idealHeight_(kInitialIdealHeight),
      idealWidth_(kSingleColumnWidth) {
  setFocusPolicy(Qt::NoFocus);

  tab_ = new TabView(this);
  connect(tab_, &QAbstractButton::clicked, this, &ShelfView::toggleShelf);
  // The pointer on its way to a click: the card is made now, so that the
  // click only slides it open.
  connect(tab_, &TabView::entered, this, &ShelfView::prepareCard);

  showDropHighlight(false);
  applyAppearance();
  QAccessible::installActivationObserver(this);
  if (QAccessible::isActive()) prepareCard();
}

void ShelfView::accessibilityActiveChanged(bool active) {
  if (active) prepareCard();
}

// Everything but the tab. A closed shelf shows only the tab, and the card's
// text would load the fonts and their shaper, which nothing else at rest
// needs: the card is made the first time it is needed, with what the view
// was told meanwhile.
void ShelfView::prepareCard() {
  if (card_) return;
  card_ = new QWidget(this);
  card_->hide();   // until the reveal shows it
  card_->lower();  // beneath the tab
  background_ = decoration(card_);
  // Stands for the blur behind the window; it paints nothing of its own.
  glass_ = decoration(background_);
  tint_ = new FillLayer(kCardCornerRadius, background_);

  emblem_ = new QLabel(card_);
  emblem_->setAlignment(Qt::AlignCenter);

  title_ = label(QStringLiteral("Tessel"), 17, QFont::DemiBold, TextColor::ink);
  title_->setParent(card_);
  title_->setAlignment(Qt::AlignCenter);
  fitToWidth(*title_, kTitleWidth);
  count_ = label(countText_, 12, QFont::Medium, TextColor::mutedInk);
  count_->setParent(card_);
  count_->setAlignment(Qt::AlignCenter);

  headerDivider_ = new FillLayer(0, card_);

  close_ = new ShelfCloseButton(Glyph::close, QStringLiteral("Close Shelf"), card_);
  connect(close_, &QAbstractButton::clicked, this, &ShelfView::toggleShelf);

  scroll_ = new QScrollArea(card_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  // No scroll bar takes room or paints over the tiles; the wheel still
  // scrolls (it drives the hidden bar), and the arrows show where more is.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  list_ = new QWidget;  // the tiles' document, row 0 on top
  scroll_->setWidget(list_);
  list_->setAutoFillBackground(false);  // setWidget turns it on
  list_->resize(0, 0);

  scrollUp_ = new ShelfCloseButton(Glyph::up, QStringLiteral("Scroll up"), card_);
  scrollUp_->hide();
  connect(scrollUp_, &QAbstractButton::clicked, this,
          [this] { scrollBy(-static_cast<int>(kRowHeight)); });
  scrollDown_ = new ShelfCloseButton(Glyph::down, QStringLiteral("Scroll down"), card_);
  scrollDown_->hide();
  connect(scrollDown_, &QAbstractButton::clicked, this,
          [this] { scrollBy(static_cast<int>(kRowHeight)); });

  // Wheel scrolling, arrow steps and a changed document all end here.
  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &ShelfView::placeTiles);
  connect(bar, &QScrollBar::valueChanged, this, &ShelfView::updateScrollArrows);
  connect(bar, &QScrollBar::rangeChanged, this, &ShelfView::updateScrollArrows);

  // Over everything in the card, as a layer's border is.
  border_ = new BorderLayer(kCardCornerRadius, card_);

  const CardBorder border = cardBorder(highlighted_);
  border_->setBorder(border.width, border.color);
  applyAppearance();
  fillCard();
}

ShelfView::~ShelfView() {
  QAccessible::removeActivationObserver(this);
}

qreal ShelfView::singleColumnWidth() const {
  return kSingleColumnWidth;
}

void ShelfView::update(const std::vector<ShelfEntry>& entries, int pending,
                       const QSizeF& availableSize) {
  ShelfEntries own;
  for (const ShelfEntry& entry : entries) own.push_back(entry);
  ownEntries_ = std::move(own);
  showEntries(ownEntries_, pending, availableSize);
}

void ShelfView::showEntries(const ShelfEntries& entries, int pending, const QSizeF& availableSize) {
  const ShelfMetrics metrics = shelfMetrics(entries.size(), pending, availableSize);
  countText_ = metrics.countText;
  needsVerticalScroll_ = metrics.needsVerticalScroll;
  idealHeight_ = metrics.idealHeight;
  idealWidth_ = metrics.idealWidth;
  entries_ = &entries;
  if (&entries != &ownEntries_) ownEntries_.clear();
  columns_ = metrics.columns;
  listSize_ = QSizeF(metrics.listWidth, metrics.listHeight).toSize();
  if (card_) {
    fillCard();
  } else {
    layoutNow();
  }
}

// The card shows what the view was last told.
void ShelfView::fillCard() {
  count_->setText(countText_);
  QScrollBar* bar = scroll_->verticalScrollBar();
  const int offset = bar->value();

  if (emptyLabel_ && !entries_->empty()) {
    delete emptyLabel_;  // ours alone, and in no call of its own
    emptyLabel_ = nullptr;
  }
  list_->resize(listSize_);
  if (entries_->empty() && !emptyLabel_) {
    emptyLabel_ = label(QStringLiteral("Drop files here"), 15, QFont::Medium, TextColor::mutedInk);
    emptyLabel_->setParent(list_);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setGeometry(kEmptyLabelFrame.toRect());
    emptyLabel_->show();
  }

  placeTiles();
  // The bar keeps the offset within the new document; when that moves it,
  // the tiles follow.
  bar->setValue(offset);
  layoutNow();
}

void ShelfView::placeTiles() {
  // The rows in view now, or when the shelf is open, whichever is more: the
  // tiles are then made before the shelf slides open, not while it does.
  const ShelfFrames open = shelfFrames(QSizeF(idealWidth_, idealHeight_), needsVerticalScroll_,
                                       static_cast<qreal>(list_->width()));
  const qreal viewport =
      std::max<qreal>(scroll_->maximumViewportSize().height(), open.scroll.height());
  const ShelfEntries& entries = *entries_;
  const TileWindow window =
      tileWindow(entries.size(), columns_, scroll_->verticalScrollBar()->value(), viewport, 1);

  // Tiles that show an entry of the window keep it; the others are free.
  // Only the tiles are looked up, never the list as a whole.
  std::unordered_map<std::string_view, EntryView*> shown;
  shown.reserve(tiles_.size());
  std::vector<EntryView*> free;
  for (EntryView* tile : tiles_) {
    // Containers are unique; a repeated one would otherwise stay behind
    // in the list untracked.
    if (!shown.emplace(tile->entry().containerBytes(), tile).second) free.push_back(tile);
  }
  std::vector<EntryView*> placed(window.end - window.begin, nullptr);
  std::string container;
  for (std::size_t i = window.begin; i < window.end; ++i) {
    container.assign(entries[i].containerBytes());
    if (auto it = shown.find(container); it != shown.end()) {
      placed[i - window.begin] = it->second;
      shown.erase(it);
    }
  }
  for (auto& [name, tile] : shown) free.push_back(tile);

  for (std::size_t i = window.begin; i < window.end; ++i) {
    EntryView*& tile = placed[i - window.begin];
    if (!tile) {
      if (!free.empty()) {
        tile = free.back();
        free.pop_back();
        tile->setEntry(entries[i]);
      } else {
        tile = makeTile(entries[i]);
      }
      tile->show();
    }
    tile->move(tileOrigin(i, columns_).toPoint());
  }
  for (EntryView* tile : free) retire(tile);
  tiles_ = std::move(placed);
  tilesBegin_ = window.begin;
}

// A tile's signals are passed on with the entry it shows when it sends
// them, so a tile given another entry speaks of that one.
EntryView* ShelfView::makeTile(const ShelfEntry& entry) {
  auto* tile = new EntryView(entry, kTileWidth, list_);
  tile->setHost(tileHost_);
  connect(tile, &EntryView::previewRequested, this,
          [this, tile] { emit previewRequested(tile->entry()); });
  connect(tile, &EntryView::removeRequested, this,
          [this, tile] { emit removeRequested(tile->entry()); });
  connect(tile, &EntryView::dragChanged, this, &ShelfView::dragOutChanged);
  return tile;
}

void ShelfView::setTileHost(TileHost* host) {
  tileHost_ = host;
  for (EntryView* tile : tiles_) tile->setHost(host);
}

void ShelfView::retire(EntryView* tile) {
  // The tile may be in the middle of its own signal (a menu command or the
  // end of a drag-out), so it must not be deleted now; it leaves the list at
  // once and is deleted when control is back in the event loop. One whose
  // drag-out is under way stays until the drag has ended, so that the end
  // is still reported.
  tile->hide();
  tile->setParent(nullptr);
  if (!tile->isDraggingOut()) {
    tile->deleteLater();
    return;
  }
  connect(tile, &EntryView::dragChanged, tile, [tile](bool dragging) {
    if (!dragging) tile->deleteLater();
  });
}

void ShelfView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutNow();
}

void ShelfView::layoutNow() {
  const ShelfFrames f = shelfFrames(QSizeF(size()), needsVerticalScroll_, listSize_.width());
  tab_->setGeometry(f.tab.toRect());
  if (!card_) return;
  card_->setGeometry(f.card.toRect());
  background_->setGeometry(f.background.toRect());
  glass_->setGeometry(f.glass.toRect());
  tint_->setGeometry(f.tint.toRect());
  border_->setGeometry(QRect(QPoint(0, 0), card_->size()));
  emblem_->setGeometry(f.emblem.toRect());
  title_->setGeometry(f.title.toRect());
  close_->setGeometry(f.close.toRect());
  fitCount(*count_, f);
  headerDivider_->setGeometry(f.headerDivider.toRect());
  const QRect scroll = f.scroll.toRect();
  const bool taller = scroll.height() > scroll_->height();
  scroll_->setGeometry(scroll);
  if (taller) placeTiles();
  scrollUp_->setGeometry(f.scrollUp.toRect());
  scrollDown_->setGeometry(f.scrollDown.toRect());
  updateScrollArrows();
}

void ShelfView::updateScrollArrows() {
  const QRectF document(QPointF(0, 0), QSizeF(list_->size()));
  // The scroll area has neither frame nor bars, so its viewport is all of
  // it; asking the area keeps this right before the viewport is laid out.
  const QSizeF viewport(scroll_->maximumViewportSize());
  const QRectF visible = QRectF(QPointF(scroll_->horizontalScrollBar()->value(),
                                        scroll_->verticalScrollBar()->value()),
                                viewport)
                             .intersected(document);
  const ScrollArrows arrows = scrollArrows(needsVerticalScroll_, visible, document);
  scrollUp_->setVisible(arrows.up);
  scrollDown_->setVisible(arrows.down);
}

void ShelfView::scrollBy(int delta) {
  QScrollBar* bar = scroll_->verticalScrollBar();
  bar->setValue(bar->value() + delta);  // kept within the document by the bar
  updateScrollArrows();
}

void ShelfView::toggleShelf() {
  emit toggleRequested();
}

void ShelfView::updateReveal(qreal progress) {
  revealProgress_ = progress;
  applyReveal();
}

void ShelfView::applyReveal() {
  Reveal r = reveal(revealProgress_);
  // While files that may drop are over the panel the tab keeps its place in
  // the window's shape: the pointer that brought them in usually still rests
  // there, and a shape without it would send the drop to the desktop. It is
  // drawn only as its fade says, so nothing of it shows over the open card.
  if (highlighted_) r.tabHidden = false;
  if (!r.cardHidden) prepareCard();
  const bool cardHidden = !card_ || card_->isHidden();
  const bool shapeChanges = cardHidden != r.cardHidden || tab_->isHidden() != r.tabHidden;
  if (card_) card_->setHidden(r.cardHidden);
  tab_->setAlpha(r.tabAlpha);
  tab_->setHidden(r.tabHidden);
  if (shapeChanges) emit shapeChanged();
}

void ShelfView::setGlassOpacity(qreal opacity) {
  glassOpacity_ = opacity;
  applyGlass();
}

void ShelfView::setTranslucent(bool translucent) {
  // applyGlass() sees the glass before and after, but not the translucency
  // before: the blur that goes with it is dropped here.
  const bool wasBlurred = glassShown() && translucent_;
  translucent_ = translucent;
  applyGlass();
  if (wasBlurred && !translucent_) emit shapeChanged();
}

QRegion ShelfView::blurRegion() const {
  if (!card_ || card_->isHidden() || glass_->isHidden() || !translucent_) return {};
  const ShelfFrames f = shelfFrames(QSizeF(size()), needsVerticalScroll_, listSize_.width());
  return roundedRectRegion(QRectF(f.card.toRect()), kCardCornerRadius);
}

bool ShelfView::glassShown() const {
  return glass_ && !glass_->isHidden();
}

void ShelfView::applyGlass() {
  const bool blurredBefore = glassShown() && translucent_;
  const qreal opacity = translucent_ ? glassOpacity_ : 1;
  tab_->setGlassOpacity(opacity);
  const GlassLook look = glassLook(opacity, usesDarkAppearance(palette()));
  tab_->setBackdrop(translucent_ ? QColor() : look.tint);
  if (!card_) return;
  glass_->setHidden(look.glassHidden);
  tint_->setColor(look.tint);
  tint_->setOpacity(look.stackAlpha);
  // Without a compositor the window's 1-bit shape alone gives the outline;
  // every pixel inside it is painted opaque.
  tint_->setFillsBounds(!translucent_);
  // The window's blur region follows the glass.
  if (blurredBefore != (glassShown() && translucent_)) emit shapeChanged();
}

void ShelfView::applyAppearance() {
  applyGlass();
  if (!card_) return;
  const bool dark = usesDarkAppearance(palette());
  headerDivider_->setColor(dividerColor(dark));
  emblem_->setPixmap(emblemPicture(palette(), devicePixelRatioF()));
}

void ShelfView::showDropHighlight(bool on) {
  highlighted_ = on;
  tab_->setHighlighted(on);
  if (card_) {
    const CardBorder border = cardBorder(on);
    border_->setBorder(border.width, border.color);
  }
  applyReveal();
}

Qt::DropAction ShelfView::updateFileDrag(const FileDrag& drag) {
  if (drag.fromShelfTile || !drag.offersSomething()) return Qt::IgnoreAction;
  // Made before the shelf slides open for the drag, not on its first step.
  prepareCard();
  // On every call: the controller opens the shelf once and meanwhile keeps
  // cancelling the close that a drag leaving earlier scheduled.
  emit fileDragChanged(true);
  showDropHighlight(receiving_);
  return receiving_ ? Qt::CopyAction : Qt::IgnoreAction;
}

void ShelfView::endFileDrag() {
  showDropHighlight(false);
  emit fileDragChanged(false);
}

bool ShelfView::canDropFiles(const FileDrag& drag) const {
  return !drag.fromShelfTile && receiving_ && (!drag.files.empty() || drag.content);
}

bool ShelfView::dropFiles(const FileDrag& drag) {
  if (drag.fromShelfTile) return false;
  const bool taken = canDropFiles(drag);
  if (taken && !drag.files.empty()) {
    emit filesDropped(drag.files);
  } else if (taken) {
    emit contentDropped(*drag.content);
  }
  showDropHighlight(false);
  emit fileDragChanged(false);
  return taken;
}

QMenu* ShelfView::cardMenu() {
  auto* menu = new QMenu(this);
  QAction* paste = menu->addAction(QStringLiteral("Paste"));
  paste->setEnabled(receiving_ && canPaste(QGuiApplication::clipboard()->mimeData()));
  connect(paste, &QAction::triggered, this, &ShelfView::paste);
  return menu;
}

bool ShelfView::canPaste(const QMimeData* data) {
  return data && (!draggedFiles(data, localHostName()).empty() || offersContent(data));
}

void ShelfView::paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!receiving_ || !data) return;
  if (std::vector<std::filesystem::path> files = draggedFiles(data, localHostName());
      !files.empty()) {
    emit filesDropped(files);
  } else if (std::optional<DroppedContent> content = readDroppedContent(data)) {
    emit contentDropped(*content);
  }
}

// Only the card's own parts (its header and the list's empty area) reach
// here: a tile takes its own menu's event.
void ShelfView::contextMenuEvent(QContextMenuEvent* event) {
  if (!card_ || card_->isHidden() || !card_->geometry().contains(event->pos())) {
    event->ignore();
    return;
  }
  QMenu* shown = cardMenu();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  if (tileHost_) tileHost_->prepareMenu(*shown);
  shown->popup(event->globalPos());
  event->accept();
}

void ShelfView::changeEvent(QEvent* event) {
  // The controller forces a palette on the panel for a fixed appearance;
  // the system's own change arrives the same way.
  if (event->type() == QEvent::PaletteChange) applyAppearance();
  QWidget::changeEvent(event);
}

QRegion ShelfView::shapeRegion() const {
  // From the frames rather than the children's geometry: a hidden window's
  // children are laid out only when it is shown, and the panel sets its
  // shape before that.
  const ShelfFrames f = shelfFrames(QSizeF(size()), needsVerticalScroll_, listSize_.width());
  QRegion region;
  if (card_ && !card_->isHidden())
    region += roundedRectRegion(QRectF(f.card.toRect()), kCardCornerRadius);
  if (!tab_->isHidden()) {
    // The outline's stroke reaches half a pixel past the tab's rectangle,
    // where the tab cannot paint.
    const QRect tab = f.tab.toRect();
    region += (tab_->outlineRegion(tab.size()) & QRect(QPoint(0, 0), tab.size()))
                  .translated(tab.topLeft());
  }
  return region;
}

}  // namespace tessel
