/*
 * Lays out, paints and describes a column of rows that exist only as arithmetic on a row number.
 * rowRect() is the base: the icon and name frames, hit testing, tool tips and accessible
 * rectangles all derive from it, so they stay in step when the row height changes. Painting
 * fetches icons lazily through icon(), which fills a cache parallel to the names. For assistive
 * technology, a factory wraps the listing in an interface that makes one child interface per row
 * on request.
 */
#include "windows/folder_listing.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <unordered_map>

#include "look/look.h"

namespace tessel {
namespace {

// One row for assistive technology: a list item named after the entry.
// Rows are no objects, so these are made only when asked for.
class RowAccessible : public QAccessibleInterface {
 public:
  RowAccessible(FolderListing* listing, int row) : listing_(listing), row_(row) {}

  // A client may hold a row after its listing is destroyed. The QPointer then reads null, so each
  // method that uses the listing checks it first.
  bool isValid() const override { return listing_ && row_ < listing_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return listing_ ? listing_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return listing_ ? QAccessible::queryAccessibleInterface(listing_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    if (!isValid() || kind != QAccessible::Name) return {};
    return listing_->names().at(row_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = listing_->rowRect(row_);
    // Accessible rectangles are in screen coordinates, while rowRect() is in the widget's own.
    return QRect(listing_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    // A row scrolled out of view still exists but is reported invisible, since the visible region
    // leaves out what the scroll area clips.
    state.invisible = !isValid() || !listing_->visibleRegion().intersects(listing_->rowRect(row_));
    return state;
  }
  int row() const { return row_; }

 private:
  QPointer<FolderListing> listing_;
  int row_;
};

// The listing's own interface, a list whose children are the rows. It remembers the id of each row
// interface it has registered, so asking for the same row twice gives the same object.
class ListingAccessible : public QAccessibleWidget {
 public:
  explicit ListingAccessible(FolderListing* listing)
      : QAccessibleWidget(listing, QAccessible::List) {}
  ~ListingAccessible() override {
    // Registered interfaces belong to QAccessible's cache, and rows have no QObject whose
    // destruction would clear them, so they are removed here by id.
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return listing()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto found = rows_.find(index);
    if (found == rows_.end()) {
      const QAccessible::Id id =
          QAccessible::registerAccessibleInterface(new RowAccessible(listing(), index));
      found = rows_.emplace(index, id).first;
    }
    return QAccessible::accessibleInterface(found->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The order matters: only a list item whose parent is this very interface can be a
    // RowAccessible made by child(), which is what makes the static_cast below valid.
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    return static_cast<const RowAccessible*>(child)->row();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // A point in a gap gives row -1, which child() turns into null.
    return child(listing()->rowAt(listing()->mapFromGlobal(QPoint(x, y))));
  }

 private:
  FolderListing* listing() const { return static_cast<FolderListing*>(widget()); }

  mutable std::unordered_map<int, QAccessible::Id> rows_;
};

// Qt offers the factory class names of many widgets; null leaves the others to other factories.
QAccessibleInterface* listingAccessibleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(FolderListing::staticMetaObject.className())) return nullptr;
  auto* listing = qobject_cast<FolderListing*>(object);
  return listing ? new ListingAccessible(listing) : nullptr;
}

}  // namespace

FolderListing::FolderListing(QStringList names, IconFor iconFor, QWidget* parent)
    : QWidget(parent),
      names_(std::move(names)),
      iconFor_(std::move(iconFor)),
      icons_(size_t(names_.size())) {
  // A function-local static runs its initialiser once, so the factory is installed a single time
  // however many listings are made.
  static const bool installed = [] {
    QAccessible::installFactory(listingAccessibleFactory);
    return true;
  }();
  (void)installed;

  QFont font = QApplication::font();
  font.setPixelSize(kTextSize);
  font.setWeight(QFont::Normal);
  setFont(font);
  // The listing takes the width it is given, never widens to its longest
  // name; its height is that of all rows.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Fills the cache on first use. A null result is not remembered as an answer, so such a row asks
// again at its next paint. A row out of range throws from at().
QIcon FolderListing::icon(int row) const {
  QIcon& icon = icons_.at(size_t(row));
  if (icon.isNull() && iconFor_) icon = iconFor_(row);
  return icon;
}

// The taller of icon and text, so a font with tall glyphs widens the pitch instead of making rows
// overlap.
int FolderListing::rowHeight() const {
  return std::max(kIconSize.height(), fontMetrics().height());
}

QRect FolderListing::rowRect(int row) const {
  // With rows 22 high and a spacing of 9, row 2 starts at 2 * 31 = 62.
  return {0, row * (rowHeight() + kRowSpacing), width(), rowHeight()};
}

QRect FolderListing::iconRect(int row) const {
  const QRect line = rowRect(row);
  return {QPoint(0, line.top() + (line.height() - kIconSize.height()) / 2), kIconSize};
}

QRect FolderListing::nameRect(int row) const {
  const QRect line = rowRect(row);
  const int left = kIconSize.width() + kIconGap;
  // Names start at 22 + 9 = 31; a widget narrower than that gets an empty name frame, not a
  // negative width.
  return {left, line.top(), std::max(0, width() - left), line.height()};
}

QString FolderListing::shownName(int row) const {
  return fontMetrics().elidedText(names_.at(row), Qt::ElideMiddle, nameRect(row).width());
}

int FolderListing::rowAt(QPoint point) const {
  if (point.x() < 0 || point.x() >= width() || point.y() < 0) return -1;
  const int row = point.y() / (rowHeight() + kRowSpacing);
  // The division counts a gap as part of the row above it: with a pitch of 31, y = 25 gives row 0,
  // whose frame ends at 21. The contains() test turns that into -1.
  return row < count() && rowRect(row).contains(point) ? row : -1;
}

QSize FolderListing::sizeHint() const {
  // No gap follows the last row: three rows of 22 take 3 * 31 - 9 = 84. Without the empty case, no
  // rows would give -9.
  const int height = names_.isEmpty() ? 0 : count() * (rowHeight() + kRowSpacing) - kRowSpacing;
  return {kIconSize.width() + kIconGap, height};
}

void FolderListing::paintEvent(QPaintEvent* event) {
  if (names_.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(textColor(TextColor::ink, palette()));
  // Only the rows the exposed area touches: a few dozen of any number.
  const int pitch = rowHeight() + kRowSpacing;
  // With a pitch of 31, an exposed strip from y = 70 to 100 paints rows 2 and 3. The clamp on the
  // last row covers exposed space below the final name.
  const int first = std::max(0, event->rect().top() / pitch);
  const int last = std::min(count() - 1, event->rect().bottom() / pitch);
  for (int row = first; row <= last; ++row) {
    // QIcon::paint picks the pixmap for the painter's device pixel ratio.
    icon(row).paint(&painter, iconRect(row), Qt::AlignCenter);
    painter.drawText(nameRect(row), Qt::AlignLeft | Qt::AlignVCenter, shownName(row));
  }
}

bool FolderListing::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos());
    if (row < 0) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // Passing the row's rectangle makes the tip go away once the pointer leaves that row, so a
      // neighbour's name is never left showing.
      QToolTip::showText(help->globalPos(), names_[row], this, rowRect(row));
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace tessel
