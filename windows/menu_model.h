#pragma once

// A menu of the program as plain data, for a host that draws menus of its
// own (GNOME Shell's top bar): each action by an id made of its place
// (index paths such as "3" or "5.1"), its label without mnemonics, whether
// it can be chosen, its check mark where it has one, and submenus whole.
// The host sends the id back; the action is found by it and triggered.

#include <QByteArray>
#include <QString>

class QAction;
class QMenu;

namespace tessel {

// [{"id", "label", "enabled"?, "checked"?, "items"?} | {"separator": true}]
// as compact JSON; hidden actions are left out.
QByteArray menuModelJson(const QMenu& menu);

// The action an id names, or none (a stale id, a separator, a submenu).
QAction* menuModelAction(const QMenu& menu, const QString& id);

}  // namespace tessel
