#pragma once

// The shelf's one window: a frameless, translucent tool window that stays on
// top and never takes the keyboard focus, so clicking the shelf never
// activates the program. Its content is the shelf view, and its shape
// follows the view on every resize.

#include <QWidget>

namespace tessel {

class ShelfView;

class ShelfPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ShelfPanel(QWidget* parent = nullptr);

  ShelfView& view() const { return *view_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyShape();

  ShelfView* view_;
};

}  // namespace tessel
