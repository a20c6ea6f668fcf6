#include "platform/portal/document_portal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tessel {
namespace {

constexpr const char* kPath = "/org/freedesktop/portal/documents";
constexpr const char* kInterface = "org.freedesktop.portal.FileTransfer";

QDBusMessage portalCall(const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(DocumentPortal::kService, kPath, kInterface,
                                                     QString::fromLatin1(method));
  // A portal that does not run is not started for a drag.
  call.setAutoStartService(false);
  return call;
}

// The bus's error as the nearest errno: what went wrong stays in the
// description, word for word.
int errnoOf(const QDBusError& error) {
  // Not running, and not started for us: a name Qt has no type for.
  if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) return ENOTCONN;
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
      return ENOTCONN;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
      return ETIMEDOUT;
    case QDBusError::AccessDenied:
      return EACCES;
    case QDBusError::NoMemory:
      return ENOMEM;
    case QDBusError::InvalidArgs:
      return EINVAL;
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
      return ENOTSUP;
    default:
      return EPROTO;
  }
}

std::string nameOf(const std::filesystem::path& path) {
  return path.filename().native();
}

PlatformError busError(const std::filesystem::path& path, const QDBusError& error) {
  return PlatformError{errnoCode(errnoOf(error)), path.native(),
                       "The desktop’s file transfer portal did not take “" + nameOf(path) + "”: " +
                           error.name().toStdString() + ": " + error.message().toStdString()};
}

}  // namespace

DocumentPortal::DocumentPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
  if (!bus_.isConnected()) return;
  watcher_ = new QDBusServiceWatcher(QString::fromLatin1(kService), bus_,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            available_ = !owner.isEmpty();
          });
  // Whether it runs already: asked once, without waiting for the answer.
  QDBusMessage hasOwner = QDBusMessage::createMethodCall(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
  hasOwner << QString::fromLatin1(kService);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(hasOwner, kCallTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<bool> reply = *call;
    // An owner change seen meanwhile is newer than this answer.
    if (reply.isValid() && reply.value()) available_ = true;
    call->deleteLater();
  });
}

DocumentPortal::~DocumentPortal() = default;

void DocumentPortal::start(const std::filesystem::path& path, Started started) {
  if (!bus_.isConnected() ||
      !(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    PlatformError error{errnoCode(ENOTCONN), path.native(),
                        "The desktop’s file transfer portal cannot be reached for “" +
                            nameOf(path) + "”: the session bus passes no files."};
    QTimer::singleShot(
        0, this, [started = std::move(started), error = std::move(error)] { started(error); });
    return;
  }
  QDBusMessage call = portalCall("StartTransfer");
  call << QVariantMap{{QStringLiteral("writable"), false}, {QStringLiteral("autostop"), false}};
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, path, started = std::move(started)](QDBusPendingCallWatcher* watcher) mutable {
            watcher->deleteLater();
            const QDBusPendingReply<QString> reply = *watcher;
            if (reply.isError()) {
              started(busError(path, reply.error()));
              return;
            }
            addFile(path, reply.value().toStdString(), std::move(started));
          });
}

void DocumentPortal::addFile(const std::filesystem::path& path, const std::string& key,
                             Started started) {
  // The portal is given the file itself, not its name: it checks what the
  // descriptor points at, and nothing is read through it.
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    stop(key);
    started(PlatformError{errnoCode(error), path.native(),
                          "The file “" + nameOf(path) +
                              "” could not be opened for the desktop’s "
                              "file transfer portal: " +
                              std::strerror(error) + "."});
    return;
  }
  QDBusUnixFileDescriptor descriptor(fd);  // a duplicate of its own
  ::close(fd);
  QDBusMessage call = portalCall("AddFiles");
  call << QString::fromStdString(key)
       << QVariant::fromValue(QList<QDBusUnixFileDescriptor>{descriptor}) << QVariantMap{};
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, path, key, started = std::move(started)](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            const QDBusPendingReply<> reply = *watcher;
            if (reply.isError()) {
              stop(key);
              started(busError(path, reply.error()));
              return;
            }
            started(key);
          });
}

void DocumentPortal::stopWith(const std::string& key, QObject& owner) {
  connect(&owner, &QObject::destroyed, this, [this, key] { stop(key); });
}

void DocumentPortal::stop(const std::string& key, std::chrono::milliseconds after) {
  if (!bus_.isConnected()) return;
  if (after.count() > 0) {
    QTimer::singleShot(after, this, [this, key] { stop(key); });
    return;
  }
  QDBusMessage call = portalCall("StopTransfer");
  call << QString::fromStdString(key);
  bus_.send(call);  // the answer is of no use
}

}  // namespace tessel
