#include "panel_view/shelf_panel.h"

#include <QDragEnterEvent>
#include <utility>

#include "panel_view/content_drop.h"
#include "panel_view/shelf_view.h"
#include "platform/window_system.h"

namespace tessel {
namespace {

// The panel takes local files and folders, or else content (an image, a
// link, text), and only as copies: for a source that does not allow a copy
// Qt would fall back to its default action, a move. Any other drag never
// reaches the view.
bool allowsCopy(const QDropEvent& event) {
  return event.possibleActions().testFlag(Qt::CopyAction);
}

bool offersFiles(const std::optional<FileDrag>& drag) {
  return drag && drag->offersSomething();
}

void settle(QDropEvent* event, bool copy) {
  event->setDropAction(copy ? Qt::CopyAction : Qt::IgnoreAction);
  event->setAccepted(copy);
}

}  // namespace

ShelfPanel::ShelfPanel(WindowSystem& windowSystem, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      windowSystem_(windowSystem),
      view_(new ShelfView(this)) {
  setAcceptDrops(true);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Qt shows tool tips only in the active window, and the panel never is
  // one; the attribute counts on the window, for every widget in it.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFocusPolicy(Qt::NoFocus);
  connect(view_, &ShelfView::shapeChanged, this, &ShelfPanel::applyShape);
}

void ShelfPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
  // On every resize: GTK drag sources cache a window's shape and refresh it
  // only when the shape is set again, so a window that merely grew under a
  // drag would lose the drop on its new part.
  applyShape();
}

void ShelfPanel::applyShape() {
  windowSystem_.setPanelShape(*this, view_->shapeRegion());
  // Where the compositor can (KWin), the glass is real blur behind the card.
  windowSystem_.setBlurBehind(*this, view_->blurRegion());
}

// The drag's data is read here, once: every movement and the drop use what
// was read.
void ShelfPanel::dragEnterEvent(QDragEnterEvent* event) {
  drag_.reset();
  if (allowsCopy(*event)) drag_ = readFileDrag(event->mimeData(), event->source());
  fileDrag_ = offersFiles(drag_);
  if (!fileDrag_) {
    settle(event, false);
    return;
  }
  const Qt::DropAction action = view_->updateFileDrag(*drag_);
  event->setDropAction(action == Qt::CopyAction ? Qt::CopyAction : Qt::IgnoreAction);
  // Taken even while it may not drop: Qt sends the moves, the leave and the
  // drop only to a widget that took the enter, and the view must hear when a
  // drag it was told of has gone. The platform hears the answer to the move
  // that follows every enter.
  event->accept();
}

// Accepted without an answer rectangle, so that every movement is reported:
// the view is told of each one. The source may stop allowing a copy on the
// way (a modifier key), and allow it again.
void ShelfPanel::dragMoveEvent(QDragMoveEvent* event) {
  fileDrag_ = offersFiles(drag_) && allowsCopy(*event);
  const Qt::DropAction action = fileDrag_ ? view_->updateFileDrag(*drag_) : Qt::IgnoreAction;
  settle(event, action == Qt::CopyAction);
}

void ShelfPanel::dragLeaveEvent(QDragLeaveEvent* event) {
  event->accept();
  drag_.reset();
  if (std::exchange(fileDrag_, false)) view_->endFileDrag();
}

// Qt sends a drop only after an enter the panel took, so the drag has been
// read.
void ShelfPanel::dropEvent(QDropEvent* event) {
  fileDrag_ = false;
  std::optional<FileDrag> drag = std::exchange(drag_, std::nullopt);
  if (!offersFiles(drag) || !allowsCopy(*event)) {
    settle(event, false);
    return;
  }
  if (drag->files.empty()) drag->content = readDroppedContent(event->mimeData());
  bool taken = false;
  if (view_->canDropFiles(*drag)) {
    taken = view_->dropFiles(*drag);
  } else {
    // No leave follows a drop: without this the drag would look as if it
    // were still over the panel.
    view_->endFileDrag();
  }
  settle(event, taken);
}

}  // namespace tessel
