#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "windows/about_window.h"
#include "controller/shelf_controller.h"
#include "windows/preview_window.h"
#include "platform/window_system.h"

namespace tessel {
namespace {

void centreOnScreen(QWidget& window, QScreen* screen) {
  if (!screen) return;
  QRect frame(QPoint(0, 0), window.size());
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace

void ShelfController::showPreview(const ShelfEntry& entry) {
  // Cleared before the old window closes, so that its closing is not taken
  // for the user closing the current preview.
  QPointer<QWidget> old = previewWindow_;
  previewWindow_ = nullptr;
  if (old) {
    old->close();
    old->deleteLater();
  }
  PreviewWindow* window = makePreviewWindow(entry).release();
  connect(window, &PreviewWindow::previewClosed, this,
          [this, window] { previewWindowClosed(window); });
  previewWindow_ = window;
  state_.setPreviewOpen(true);
  // A preview that goes without closing (its owner destroyed it) must not
  // keep Escape off.
  connect(window, &QObject::destroyed, this, [this] {
    if (previewWindow_.isNull()) state_.setPreviewOpen(false);
  });
  updateShortcuts();
  centreOnScreen(*window, currentScreen());
  windowSystem_.bringToFront(*window);
}

void ShelfController::showAbout() {
  if (aboutWindow_ && windowSystem_.nativeWindowLost(*aboutWindow_)) {
    // Destroyed from outside: a new window takes its place.
    aboutWindow_->deleteLater();
    aboutWindow_ = nullptr;
  }
  if (aboutWindow_) {
    // Shown again where the user left it, also when a window manager or a
    // taskbar has minimised it.
    windowSystem_.bringToFront(*aboutWindow_);
    return;
  }
  QWidget* window = makeAboutWindow().release();
  window->setParent(nullptr);
  aboutWindow_ = window;
  connect(this, &QObject::destroyed, window, &QObject::deleteLater);
  centreOnScreen(*window, currentScreen());
  windowSystem_.bringToFront(*window);
}

// The user closed the current preview; an old one replaced by a new one is
// not the current preview any more.
void ShelfController::previewWindowClosed(QWidget* window) {
  if (previewWindow_.isNull() || window != previewWindow_.data()) return;
  previewWindow_ = nullptr;
  state_.setPreviewOpen(false);
  updateShortcuts();
  // Closing the preview also closes a held-open shelf, unless a new preview
  // opened in between.
  QPointer<ShelfController> controller(this);
  QTimer::singleShot(0, this, [controller] {
    if (controller && controller->state_.heldOpenAndIdle()) controller->toggle();
  });
  window->deleteLater();
}

}  // namespace tessel
