#pragma once

// When the shelf is open, and what each event does to that: a pure state
// machine with no widgets, timers or window system in it. The controller
// feeds it events, carries out the step it answers (a placement, a delayed
// close, a close after the tray icon had its chance), and reads the hot keys
// from it.
//
// The shelf is open while it is held open (`pinned`: by the user, or because
// files were dropped on it) or while a file drag is over it (`dragOpen`).

#include <QPointF>
#include <optional>

#include "platform/mouse_monitor.h"

namespace tessel {

// A mouse press outside the held-open shelf that may become a closing click.
struct OutsidePress {
  int button = 0;
  QPointF point;  // screen coordinates
};

class OpenCloseState {
 public:
  bool pinned() const { return pinned_; }
  bool dragOpen() const { return dragOpen_; }
  bool draggingOut() const { return draggingOut_; }
  bool previewOpen() const { return previewOpen_; }
  bool quitting() const { return quitting_; }
  const std::optional<OutsidePress>& outsidePress() const { return outsidePress_; }

  bool isOpen() const { return pinned_ || dragOpen_; }

  // Held open and nothing else going on: no file drag over the panel, no
  // tile on its way out, no preview, no quit pending. Only then do Escape
  // and the closing preview close the shelf.
  bool heldOpenAndIdle() const { return watchesClicks() && !previewOpen_ && !quitting_; }

  // Held open with nothing being dragged: a click outside closes it (the
  // preview's own clicks are filtered out before they get here).
  bool watchesClicks() const { return pinned_ && !dragOpen_ && !draggingOut_; }

  // The global keys: quit while open, Escape only while it may close the
  // shelf, since a root grab of Escape takes it from every other program,
  // or while a tile is being dragged out, whose drag it cancels (the drag
  // hears no keys of its own).
  struct Keys {
    bool quit = false;
    bool escape = false;
    bool cancelDrag = false;
  };
  Keys keys() const { return {isOpen() && !quitting_, heldOpenAndIdle(), draggingOut_}; }

  // The tab, the close button, "Toggle Shelf", a recognised outside click:
  // a closed shelf is held open, an open one (also a drag-open one) closes.
  void toggle();

  // What a file drag over the panel asks of the controller.
  enum class DragStep { nothing, slideOpen, slideOpenForDrop, scheduleClose };
  // `dragging`: a drag is over the panel (repeated on every move), or it has
  // left or been dropped.
  DragStep fileDrag(bool dragging);

  // The delayed close after a drag left: nothing (a toggle or a drop came
  // first), try again later (a button is held over the panel: the drag may
  // come back), or close.
  enum class DelayedClose { nothing, again, close };
  DelayedClose dragCloseDue(bool buttonHeldOverPanel);

  // Files were dropped and taken: the shelf stays open for the copies.
  void dropAccepted();

  void setDraggingOut(bool draggingOut);
  void setPreviewOpen(bool open);
  // Once set, for the rest of the process.
  void beginQuitting() { quitting_ = true; }
  void clearOutsidePress() { outsidePress_.reset(); }

  // Whether a mouse event at `point` (screen coordinates) completes a click
  // outside the shelf that closes it. `outside`: the point lies outside the
  // panel and the tray icon.
  bool mouseClosesShelf(const MouseEvent& event, const QPointF& point, bool outside);

 private:
  bool pinned_ = false;
  bool dragOpen_ = false;
  bool draggingOut_ = false;
  bool previewOpen_ = false;
  bool quitting_ = false;
  std::optional<OutsidePress> outsidePress_;
};

}  // namespace tessel
