#pragma once

#include <QIcon>
#include <QSize>
#include <QWidget>

namespace tessel {

// Paints an icon filling its rectangle, at the pixel density of the screen it
// is on, so it stays sharp on any scale and after a move between screens.
class IconView : public QWidget {
 public:
  explicit IconView(QIcon icon, QSize size, QWidget* parent = nullptr);

  const QIcon& icon() const { return icon_; }
  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
  QSize size_;
};

}  // namespace tessel
