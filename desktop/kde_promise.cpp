#include "desktop/kde_promise.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>

#include "platform/app_info.h"
#include "platform/uri/xds_uri.h"

namespace tessel {
namespace {

// What a drag's receiver calls. Its one slot is all the object exports;
// the message parameter lets the answer wait for the write.
class PromiseEndpoint final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.ark.DndExtract")

 public:
  using Serve = std::function<void(const QString& folder, const QDBusMessage& call)>;
  explicit PromiseEndpoint(Serve serve) : serve_(std::move(serve)) {}

 public Q_SLOTS:
  void extractSelectedFilesTo(const QString& folder, const QDBusMessage& call) {
    serve_(folder, call);
  }

 private:
  Serve serve_;
};

// The caller is another program: its folder is untrusted input. Only an
// absolute local path that names an existing folder is taken; a URL of any
// kind (KDE sends those for remote places) is not a local path, and a
// folder in /proc would be found in this process, not the caller's.
std::optional<std::filesystem::path> localFolder(const QString& folder) {
  if (folder.isEmpty() || folder.contains(QChar(u'\0')) || !folder.startsWith(u'/')) {
    return std::nullopt;
  }
  const QByteArray encoded = QFile::encodeName(folder);
  if (encoded.contains('\0') || xds::isUnderProc(encoded.toStdString())) return std::nullopt;
  struct stat info {};
  if (::stat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::filesystem::path(encoded.toStdString());
}

QString errorName(const PlatformError& error) {
  const bool cancelled = error.code == std::errc::operation_canceled;
  return QString::fromLatin1(kAppId) +
         (cancelled ? QStringLiteral(".Error.Cancelled") : QStringLiteral(".Error.Failed"));
}

QString objectPathFor(std::uint64_t serial) {
  QString base = QString::fromLatin1(kAppId);
  base.replace(u'.', u'/');
  return QStringLiteral("/%1/FilePromise/%2").arg(base).arg(serial);
}

}  // namespace

KdePromise* KdePromise::forApplication() {
  static QPointer<KdePromise> instance;
  if (instance) return instance;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return nullptr;
  instance = new KdePromise(bus, kDropWait, app);
  return instance;
}

KdePromise::KdePromise(QDBusConnection connection, std::chrono::milliseconds dropWait,
                       QObject* parent)
    : QObject(parent), connection_(std::move(connection)), dropWait_(dropWait) {}

KdePromise::~KdePromise() {
  endOffer();
}

bool KdePromise::offer(std::string fileName, Writer writer) {
  endOffer();
  if (!connection_.isConnected()) return false;
  const std::uint64_t serial = nextSerial_++;
  const QString path = objectPathFor(serial);
  auto endpoint = std::make_unique<PromiseEndpoint>(
      [this, serial](const QString& folder, const QDBusMessage& call) {
        serve(serial, folder, call);
      });
  if (!connection_.registerObject(path, endpoint.get(), QDBusConnection::ExportAllSlots)) {
    return false;
  }
  offer_ = Offer{serial, path, std::move(fileName), std::move(writer), std::move(endpoint)};
  return true;
}

bool KdePromise::offer(QMimeData& data, const std::string& fileName, Writer writer) {
  if (!offer(fileName, std::move(writer))) return false;
  data.setData(kServiceFormat, serviceName());
  data.setData(kPathFormat, objectPath());
  return true;
}

QByteArray KdePromise::serviceName() const {
  return offer_ ? connection_.baseService().toUtf8() : QByteArray();
}

QByteArray KdePromise::objectPath() const {
  return offer_ ? offer_->path.toUtf8() : QByteArray();
}

void KdePromise::dragEnded(bool dropped) {
  if (!offer_) return;
  if (!dropped) {
    endOffer();
    return;
  }
  offer_->dropped = true;
  const std::uint64_t serial = offer_->serial;
  QTimer::singleShot(dropWait_, this, [this, serial] {
    if (offer_ && offer_->serial == serial) endOffer();
  });
}

void KdePromise::serve(std::uint64_t serial, const QString& folder, const QDBusMessage& call) {
  if (!offer_ || offer_->serial != serial) {
    connection_.send(call.createErrorReply(QDBusError::UnknownObject, QString()));
    return;
  }
  if (!offer_->dropped) {
    connection_.send(call.createErrorReply(QDBusError::AccessDenied,
                                           QStringLiteral("The item has not been dropped.")));
    return;
  }
  const std::optional<std::filesystem::path> where = localFolder(folder);
  if (!where) {
    connection_.send(
        call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Not a local folder.")));
    return;
  }

  // The answer waits for the write, so the caller learns how it went. It
  // goes out from the writing thread (the connection is thread-safe), so it
  // does not depend on this object or the event loop still being there.
  // A second call goes to the writer too: whether the item may go again is
  // the writer's decision, not the transport's.
  call.setDelayedReply(true);
  offer_->writer(
      (*where / offer_->fileName).string(),
      [connection = connection_, call](std::optional<PlatformError> error) mutable {
        connection.send(error ? call.createErrorReply(errorName(*error),
                                                      QString::fromStdString(error->description))
                              : call.createReply());
      });
}

void KdePromise::endOffer() {
  if (!offer_) return;
  connection_.unregisterObject(offer_->path);
  offer_.reset();
}

}  // namespace tessel

#include "kde_promise.moc"
