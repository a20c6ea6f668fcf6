/*
 * Two session-bus events, the watcher's name being registered and the watcher's own host signal,
 * both end in mayHaveHost, which carries no answer. hostRegistered() gets that with a blocking
 * property read. Nothing is cached, so each call asks the bus anew.
 */
#include "desktop/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace tessel {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Short: a watcher that does not answer at once is no host to wait for.
constexpr int kAskTimeoutMs = 500;

}  // namespace

// Neither subscription reports a watcher that is already running, so the owner has to call
// hostRegistered() once itself.
StatusNotifierHostWatch::StatusNotifierHostWatch(QObject* parent)
    : QObject(parent),
      watcher_(new QDBusServiceWatcher(kWatcher, QDBusConnection::sessionBus(),
                                       QDBusServiceWatcher::WatchForRegistration, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
          &StatusNotifierHostWatch::mayHaveHost);
  // The slot is bound by its text, so renaming it breaks this at run time, not at compile time.
  QDBusConnection::sessionBus().connect(kWatcher, kWatcherPath, kWatcher,
                                        QStringLiteral("StatusNotifierHostRegistered"), this,
                                        SLOT(hostRegisteredSignal()));
}

void StatusNotifierHostWatch::hostRegisteredSignal() {
  emit mayHaveHost();
}

bool StatusNotifierHostWatch::hostRegistered() const {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  call << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kAskTimeoutMs);
  // A timeout or an error reply, as when no watcher runs, counts as no host.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Get wraps the property's value in a D-Bus variant, hence the two steps.
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace tessel
