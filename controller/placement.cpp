#include <QGuiApplication>
#include <QScreen>

#include "controller/motion.h"
#include "controller/shelf_controller.h"
#include "desktop/desktop_settings.h"
#include "panel_view/shelf_panel.h"
#include "panel_view/shelf_view.h"
#include "platform/window_system.h"

namespace tessel {

bool ShelfController::reduceMotion() const {
  // A set override wins; with neither it nor desktop settings, slides stay on.
  if (reduceMotion_) return reduceMotion_();
  return desktop_ && desktop_->reduceMotion();
}

void ShelfController::position(bool animated, bool openingForDrop) {
  updateShortcuts();
  emit positioned(animated, openingForDrop);
  QScreen* screen = currentScreen();
  // No screen: neither the panel nor a running slide is touched.
  if (!screen) return;

  const bool open = state_.isOpen();
  // The card is made (if the pointer on the tab has not made it yet) before
  // the slide starts, so that its first step costs no more than the others.
  if (open) shelf_->prepareCard();
  const QSizeF size = open ? QSizeF(shelf_->idealWidth(), shelf_->idealHeight())
                           : QSizeF(kClosedPanelWidth, kClosedPanelHeight);
  const QRectF target = panelFrame(screen->geometry(), windowSystem_.workArea(*screen), size);
  motion_->moveTo(target, open, animated && !reduceMotion(), openingForDrop);
}

void ShelfController::screensChanged() {
  screen_ = edgeOfTheDesktop();
  render();
  position(false, false);
}

}  // namespace tessel
