#pragma once

// The rows of the preview window's folder listing: an icon and a name each,
// painted by one widget, so that a folder of thousands of entries costs one
// widget rather than thousands.

#include <QIcon>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace tessel {

// One column, top to bottom, as wide as its parent gives it. Names are
// shortened in the middle to the width there is when they are painted; the
// full name is in each row's tool tip and accessible name. A row's icon is
// asked for when the row is first painted, then kept.
class FolderListing : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowSpacing = 9;
  static constexpr int kIconGap = 9;
  static constexpr QSize kIconSize{22, 22};
  static constexpr int kTextSize = 14;

  using IconFor = std::function<QIcon(int row)>;

  FolderListing(QStringList names, IconFor iconFor, QWidget* parent = nullptr);

  int count() const { return int(names_.size()); }
  const QStringList& names() const { return names_; }
  QIcon icon(int row) const;
  // The name as painted at the current width.
  QString shownName(int row) const;
  QRect rowRect(int row) const;
  QRect iconRect(int row) const;
  QRect nameRect(int row) const;
  // The row under `point`, or -1 (the gaps between rows belong to none).
  int rowAt(QPoint point) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int rowHeight() const;

  QStringList names_;
  IconFor iconFor_;
  mutable std::vector<QIcon> icons_;  // null until first asked for
};

}  // namespace tessel
