/*
 * Sends the whole menu as JSON at construction and after changes, and looks up each activated id
 * in that same menu to trigger its action.
 */
#include "app/shell_menu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "platform/gnome/shell_extension.h"
#include "windows/menu_model.h"

namespace tessel {

ShellMenu::ShellMenu(QMenu& menu, gnome::ShellExtension& extension, QObject* parent)
    : QObject(parent), menu_(menu), extension_(extension) {
  // Only actions already in the menu are watched, so it must be filled first.
  for (QAction* action : menu_.actions()) {
    connect(action, &QAction::changed, this, &ShellMenu::scheduleSend);
  }
  connect(&extension_, &gnome::ShellExtension::menuActivated, this, [this](const QString& id) {
    if (QAction* action = menuModelAction(menu_, id)) action->trigger();
  });
  send();
}

// A choice moves two check marks: one message for both.
void ShellMenu::scheduleSend() {
  if (scheduled_) return;
  scheduled_ = true;
  // Zero delay still waits for the event loop, so changes made in one go are sent in their final
  // state.
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    send();
  });
}

void ShellMenu::send() {
  extension_.setMenu(menuModelJson(menu_));
}

}  // namespace tessel
