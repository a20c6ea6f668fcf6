#pragma once

// The shelf's one window: a frameless, translucent tool window that stays on
// top and never takes the keyboard focus, so clicking the shelf never
// activates the program. Its content is the shelf view, and its shape
// follows the view on every resize.
//
// It is the drop target: drags that carry local files, or content the shelf
// takes (an image, a link, text), and allow a copy are handed to its view,
// which decides; any other drag is refused.

#include <QWidget>
#include <optional>

#include "panel_view/file_drop.h"

namespace tessel {

class ShelfView;
class WindowSystem;

class ShelfPanel : public QWidget {
  Q_OBJECT

 public:
  // The window system sets the panel's shape and blur; it must outlive
  // the panel.
  explicit ShelfPanel(WindowSystem& windowSystem, QWidget* parent = nullptr);

  ShelfView& view() const { return *view_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void applyShape();

  WindowSystem& windowSystem_;
  ShelfView* view_;
  // The drag over the panel, as read when it entered.
  std::optional<FileDrag> drag_;
  bool fileDrag_ = false;  // the drag over the panel was handed to the view
};

}  // namespace tessel
