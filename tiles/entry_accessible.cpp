#include "tiles/entry_accessible.h"

#include <QAccessibleWidget>

#include "tiles/entry_view.h"

namespace tessel {
namespace {

class EntryAccessible : public QAccessibleWidget {
 public:
  explicit EntryAccessible(EntryView* view) : QAccessibleWidget(view, QAccessible::Button) {}

  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << pressAction();
  }

  void doAction(const QString& action) override {
    if (action == pressAction()) {
      static_cast<EntryView*>(widget())->accessibilityPerformPress();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* entryAccessibleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(EntryView::staticMetaObject.className())) return nullptr;
  auto* view = qobject_cast<EntryView*>(object);
  return view ? new EntryAccessible(view) : nullptr;
}

}  // namespace

void installEntryAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(entryAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace tessel
