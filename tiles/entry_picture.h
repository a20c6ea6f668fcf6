#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace tessel {

// The tile's picture: the file's icon, drawn afresh at the density of the
// screen it is on, until a thumbnail replaces it. Either is scaled to fit
// the picture, up or down, its aspect kept, centred.
class EntryPicture : public QWidget {
 public:
  EntryPicture(QIcon icon, QWidget* parent);

  QPixmap current() const;
  bool showsThumbnail() const { return !thumbnail_.isNull(); }
  void setThumbnail(QPixmap thumbnail);
  // The icon in place of a thumbnail that has not come yet.
  void setIcon(QIcon icon);
  // Starts over with another item's icon, without a thumbnail.
  void reset(QIcon icon);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
  QPixmap thumbnail_;
};

}  // namespace tessel
