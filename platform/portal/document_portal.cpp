/*
 * Offers a file through the desktop's file transfer portal and yields the key that names the
 * transfer. StartTransfer returns the key and AddFiles puts the file under it: start() chains the
 * two through reply handlers, while startWithin() blocks on both against one deadline. Both ask
 * unreachable() first, and once a key is known, a failure ends the transfer before it is reported.
 * After success the caller ends it with stop(), or ties it to an object with stopWith().
 * Separately, the constructor's watcher keeps available_ in step with the portal's owner on the
 * bus.
 */
#include "platform/portal/document_portal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
  // A portal that is absent and a connection that is lost both give ENOTCONN, the code
  // unreachable() uses too, so callers have one case to test for.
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

// Empty for a path that ends in a slash: "/a/b/" has no filename.
std::string nameOf(const std::filesystem::path& path) {
  return path.filename().native();
}

PlatformError busError(const std::filesystem::path& path, const QDBusError& error) {
  return PlatformError{errnoCode(errnoOf(error)), path.native(),
                       "The desktop’s file transfer portal did not take “" + nameOf(path) + "”: " +
                           error.name().toStdString() + ": " + error.message().toStdString()};
}

QDBusMessage startTransferCall() {
  QDBusMessage call = portalCall("StartTransfer");
  // With autostop off, a receiver fetching the files does not end the transfer, so each key
  // obtained needs a stop() of its own.
  call << QVariantMap{{QStringLiteral("writable"), false}, {QStringLiteral("autostop"), false}};
  return call;
}

// The portal is given the file itself, not its name: it checks what the
// descriptor points at, and nothing is read through it.
Result<QDBusMessage> addFilesCall(const std::filesystem::path& path, const std::string& key) {
  // O_PATH needs no read permission on the file and does not wait on a FIFO, as a plain open for
  // reading would.
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once: building the strings below may allocate and change errno.
    const int error = errno;
    return PlatformError{errnoCode(error), path.native(),
                         "The file “" + nameOf(path) +
                             "” could not be opened for the desktop’s "
                             "file transfer portal: " +
                             std::strerror(error) + "."};
  }
  QDBusUnixFileDescriptor descriptor(fd);  // a duplicate of its own
  ::close(fd);
  QDBusMessage call = portalCall("AddFiles");
  call << QString::fromStdString(key)
       << QVariant::fromValue(QList<QDBusUnixFileDescriptor>{descriptor}) << QVariantMap{};
  return call;
}

}  // namespace

DocumentPortal::DocumentPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  // QtDBus can only marshal a list of descriptors once its type is registered, so this has to come
  // before the first AddFiles call.
  qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
  if (!bus_.isConnected()) return;
  // Watching begins before the question below is sent, so that a portal starting in between is
  // still noticed.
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

// Looks only at the connection, not at available_: a portal that is not running shows up later, as
// the error of the call itself. Descriptor passing is required because AddFiles carries the file
// as a descriptor.
std::optional<PlatformError> DocumentPortal::unreachable(const std::filesystem::path& path) const {
  if (bus_.isConnected() &&
      (bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    return std::nullopt;
  }
  return PlatformError{errnoCode(ENOTCONN), path.native(),
                       "The desktop’s file transfer portal cannot be reached for “" + nameOf(path) +
                           "”: the session bus passes no files."};
}

void DocumentPortal::start(const std::filesystem::path& path, Started started) {
  if (std::optional<PlatformError> error = unreachable(path)) {
    // Reported from the event loop, as the bus's answers are, so that the callback does not run
    // inside start() and the caller can finish its own set-up first.
    QTimer::singleShot(
        0, this, [started = std::move(started), error = std::move(*error)] { started(error); });
    return;
  }
  auto* pending =
      new QDBusPendingCallWatcher(bus_.asyncCall(startTransferCall(), kCallTimeoutMs), this);
  // The lambda is mutable so that the callback can be moved on to addFile(); a const capture would
  // be copied instead.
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

// Second half of start(), entered from the reply to StartTransfer. The key is live from here on,
// so both failure paths call stop() before they report; otherwise an empty transfer would be left
// with the portal.
void DocumentPortal::addFile(const std::filesystem::path& path, const std::string& key,
                             Started started) {
  Result<QDBusMessage> call = addFilesCall(path, key);
  if (!call) {
    stop(key);
    started(call.error());
    return;
  }
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call.value(), kCallTimeoutMs), this);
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

// Blocks the calling thread for up to about `within`, over both calls together. Opening the file
// between them uses up the same time.
Result<std::string> DocumentPortal::startWithin(const std::filesystem::path& path,
                                                std::chrono::milliseconds within) {
  if (std::optional<PlatformError> error = unreachable(path)) return *error;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + within;
  // What is left of the wait, for the next call; never no time at all,
  // which the bus would take for its own default.
  auto left = [deadline] {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // With 500 ms allowed and 320 ms spent on the first call, the second gets 180. With 600 ms
    // spent the remainder is -100, which becomes 1.
    return static_cast<int>(std::max<long long>(ms, 1));
  };
  const QDBusReply<QString> started = bus_.call(startTransferCall(), QDBus::Block, left());
  // A portal that answers after the wait keeps an empty transfer until we
  // leave the bus: without its key, it cannot be ended.
  if (!started.isValid()) return busError(path, started.error());
  const std::string key = started.value().toStdString();
  Result<QDBusMessage> call = addFilesCall(path, key);
  if (!call) {
    stop(key);
    return call.error();
  }
  const QDBusReply<void> added = bus_.call(call.value(), QDBus::Block, left());
  // A timeout lands here as well, when the portal may have taken the file after all; stopping by
  // key covers both outcomes.
  if (!added.isValid()) {
    stop(key);
    return busError(path, added.error());
  }
  return key;
}

// The key is copied into the connection, so the caller's string need not last. If this object is
// destroyed before the owner, the connection goes with it and no stop is sent.
void DocumentPortal::stopWith(const std::string& key, QObject& owner) {
  connect(&owner, &QObject::destroyed, this, [this, key] { stop(key); });
}

void DocumentPortal::stop(const std::string& key, std::chrono::milliseconds after) {
  if (!bus_.isConnected()) return;
  if (after.count() > 0) {
    // The inner call leaves `after` at its default, which must mean no delay, or the timer would
    // be set again each time. The connection is checked afresh when it fires.
    QTimer::singleShot(after, this, [this, key] { stop(key); });
    return;
  }
  QDBusMessage call = portalCall("StopTransfer");
  call << QString::fromStdString(key);
  bus_.send(call);  // the answer is of no use
}

}  // namespace tessel
