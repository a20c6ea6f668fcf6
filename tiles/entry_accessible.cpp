/*
 * Registers a factory through which Qt obtains the accessible interface of a tile. That interface
 * presents a button with two actions of its own and forwards them to the view's methods, so a
 * screen reader runs the same callbacks as the mouse and the menu.
 */
#include "tiles/entry_accessible.h"

#include <QAccessibleWidget>

#include "tiles/entry_view.h"

namespace tessel {
namespace {

// The context menu's second command, which a screen reader cannot reach
// through the menu itself.
QString removeAction() {
  return QStringLiteral("Remove from Shelf");
}

class EntryAccessible : public QAccessibleWidget {
 public:
  explicit EntryAccessible(EntryView* view) : QAccessibleWidget(view, QAccessible::Button) {}

  QStringList actionNames() const override {
    return QStringList{pressAction(), removeAction()} + QAccessibleWidget::actionNames();
  }

  QString localizedActionName(const QString& action) const override {
    return action == removeAction() ? action : QAccessibleWidget::localizedActionName(action);
  }

  QString localizedActionDescription(const QString& action) const override {
    if (action == removeAction()) return QStringLiteral("Removes the item from the shelf");
    return QAccessibleWidget::localizedActionDescription(action);
  }

  void doAction(const QString& action) override {
    // The cast holds because the factory makes this interface for nothing but an EntryView.
    auto* view = static_cast<EntryView*>(widget());
    if (action == pressAction()) {
      view->accessibilityPerformPress();
    } else if (action == removeAction()) {
      view->removeEntry();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* entryAccessibleFactory(const QString& className, QObject* object) {
  // Qt also asks with the names of an object's base classes, so subclasses of the view still
  // match; null leaves other classes to other factories.
  if (className != QLatin1String(EntryView::staticMetaObject.className())) return nullptr;
  auto* view = qobject_cast<EntryView*>(object);
  return view ? new EntryAccessible(view) : nullptr;
}

}  // namespace

void installEntryAccessibility() {
  // Each tile's constructor calls this, and the static initialiser makes sure that the factory is
  // registered once.
  static const bool installed = [] {
    QAccessible::installFactory(entryAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace tessel
