/*
 * Carries requests from a second process to the running shelf over D-Bus, with both ends kept
 * here. The service exports an endpoint whose slots forward to the callbacks it was given; the
 * client addresses the same name, path and interface and blocks for the reply. Both ends register
 * the byte array list type before using it. Failures travel as text, and an empty optional means
 * success.
 */
#include "app/shelf_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariant>

#include <string_view>

namespace tessel {
namespace {

// The interface name is written out for moc; it must stay the program's id.
static_assert(std::string_view(kAppId) == "org.tessel.Tessel");

// The slot names are the method names seen on the bus, so renaming one breaks the client's calls
// below.
class ShelfBusEndpoint final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.tessel.Tessel")

 public:
  explicit ShelfBusEndpoint(const ShelfBusActions& actions, QObject* parent)
      : QObject(parent), actions_(actions) {}

 public Q_SLOTS:
  bool Add(const QList<QByteArray>& paths) {
    // Without a callback the answer is false, the same as a shelf that takes nothing.
    return actions_.add && actions_.add(pathsFromBytes(paths));
  }
  void Toggle() {
    if (actions_.toggle) actions_.toggle();
  }
  void Quit() {
    if (actions_.quit) actions_.quit();
  }

 private:
  // Refers to the service's own member. The service deletes this child only in its QObject base,
  // after that member is gone, so a destructor here must not use it.
  const ShelfBusActions& actions_;
};

// "aay" is not among the types QtDBus knows by itself.
void registerTypes() {
  // The static's initializer runs once, however many services and clients are made.
  static const bool registered = [] {
    qDBusRegisterMetaType<QList<QByteArray>>();
    return true;
  }();
  (void)registered;
}

std::optional<QString> errorOf(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return std::nullopt;
  // Falls back to the error's name, so that the caller does not print a blank reason.
  return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

}  // namespace

QList<QByteArray> pathsToBytes(const std::vector<std::filesystem::path>& paths) {
  QList<QByteArray> bytes;
  bytes.reserve(static_cast<qsizetype>(paths.size()));
  for (const auto& path : paths) {
    const std::string& native = path.native();
    bytes.push_back(QByteArray(native.data(), static_cast<qsizetype>(native.size())));
  }
  return bytes;
}

std::vector<std::filesystem::path> pathsFromBytes(const QList<QByteArray>& bytes) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(static_cast<std::size_t>(bytes.size()));
  for (const QByteArray& path : bytes) {
    paths.emplace_back(std::string(path.constData(), static_cast<std::size_t>(path.size())));
  }
  return paths;
}

// The endpoint binds to the member, not to the parameter just moved from, so actions_ must stay
// declared before endpoint_.
ShelfBusService::ShelfBusService(ShelfBusActions actions, QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      endpoint_(new ShelfBusEndpoint(actions_, this)) {}

ShelfBusService::~ShelfBusService() {
  // Set only once publish has succeeded in full; otherwise there is nothing to withdraw.
  if (!connection_) return;
  connection_->unregisterService(QString::fromLatin1(kShelfBusName));
  connection_->unregisterObject(QString::fromLatin1(kShelfBusPath));
}

std::optional<QString> ShelfBusService::publish(QDBusConnection connection) {
  registerTypes();
  if (!connection.isConnected()) return connection.lastError().message();
  // The object goes up before the name: clients wait for the name and call as soon as it is owned.
  if (!connection.registerObject(QString::fromLatin1(kShelfBusPath), endpoint_,
                                 QDBusConnection::ExportAllSlots)) {
    return QStringLiteral("the object %1 is taken").arg(QString::fromLatin1(kShelfBusPath));
  }
  // Another owner keeps the name: our calls would reach it, not us.
  const auto reply = connection.interface()->registerService(
      QString::fromLatin1(kShelfBusName), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    // Undoes the export, so a failed publish leaves nothing behind and the destructor has no work.
    connection.unregisterObject(QString::fromLatin1(kShelfBusPath));
    return reply.isValid() ? QStringLiteral("the name %1 is taken by another program")
                                 .arg(QString::fromLatin1(kShelfBusName))
                           : reply.error().message();
  }
  connection_ = connection;
  return std::nullopt;
}

ShelfBusClient::ShelfBusClient(QDBusConnection connection) : connection_(std::move(connection)) {
  registerTypes();
}

bool ShelfBusClient::connected() const {
  return connection_.isConnected();
}

QString ShelfBusClient::connectionError() const {
  const QDBusError error = connection_.lastError();
  return error.isValid() ? error.message() : QStringLiteral("no session bus");
}

bool ShelfBusClient::shelfOnBus() const {
  QDBusConnectionInterface* bus = connection_.interface();
  // There is no bus interface without a connection. A failed query below likewise counts as no
  // shelf.
  if (!bus) return false;
  const auto owned = bus->isServiceRegistered(QString::fromLatin1(kShelfBusName));
  return owned.isValid() && owned.value();
}

namespace {

QDBusMessage call(const QDBusConnection& connection, const char* method,
                  const QList<QVariant>& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kShelfBusName), QString::fromLatin1(kShelfBusPath),
      QString::fromLatin1(kShelfBusInterface), QString::fromLatin1(method));
  message.setArguments(arguments);
  // Waits without running an event loop. A timeout or a vanished shelf comes back as an error
  // message, which errorOf turns into text.
  return connection.call(message, QDBus::Block);
}

}  // namespace

std::optional<QString> ShelfBusClient::add(const std::vector<std::filesystem::path>& paths,
                                           bool* taken) {
  const QDBusMessage reply = call(connection_, "Add", {QVariant::fromValue(pathsToBytes(paths))});
  if (auto error = errorOf(reply)) return error;
  const QList<QVariant> values = reply.arguments();
  // Guards the access to values[0] against a reply of another shape. On this and the error path
  // *taken is left as the caller set it.
  if (values.size() != 1 || values[0].typeId() != QMetaType::Bool) {
    return QStringLiteral("the shelf answered Add with %1").arg(reply.signature());
  }
  if (taken) *taken = values[0].toBool();
  return std::nullopt;
}

// No values are expected back, so only the kind of reply is checked.
std::optional<QString> ShelfBusClient::toggle() {
  return errorOf(call(connection_, "Toggle"));
}

std::optional<QString> ShelfBusClient::quit() {
  return errorOf(call(connection_, "Quit"));
}

}  // namespace tessel

#include "shelf_bus.moc"
