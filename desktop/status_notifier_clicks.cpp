#include "desktop/status_notifier_clicks.h"

#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <utility>

// Qt's own hook on incoming D-Bus method calls (QtDBus's private API, as
// QDBusSpyCallEvent uses it): each call is shown to the hooks on the main
// thread just before it is delivered.
Q_DBUS_EXPORT void qDBusAddSpyHook(void (*hook)(const QDBusMessage&));

namespace tessel {
namespace {

std::optional<QPoint> lastClick;

void noteClick(const QDBusMessage& call) {
  if (call.interface() != QLatin1String("org.kde.StatusNotifierItem")) return;
  const QString member = call.member();
  if (member != QLatin1String("Activate") && member != QLatin1String("SecondaryActivate") &&
      member != QLatin1String("ContextMenu")) {
    return;
  }
  const QVariantList arguments = call.arguments();
  if (arguments.size() != 2) return;
  const QPoint at(arguments[0].toInt(), arguments[1].toInt());
  lastClick = at.isNull() ? std::nullopt : std::optional<QPoint>(at);
}

}  // namespace

void watchStatusNotifierClicks() {
  static const bool installed = [] {
    qDBusAddSpyHook(noteClick);
    return true;
  }();
  (void)installed;
}

std::optional<QPoint> takeStatusNotifierClick() {
  return std::exchange(lastClick, std::nullopt);
}

}  // namespace tessel
