/*
 * Talks to the Shell's extension over the session bus: requests go out as calls that are not
 * waited for, and its signals come in through slots that emit them again as Qt signals. The
 * setters keep what was last asked for even while no extension is there, and appeared() replays it
 * once the bus name has an owner. `present_` gates the outgoing calls; it starts as the
 * constructor's argument and then follows that owner.
 */
#include "platform/gnome/shell_extension.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCall>

#include "platform/gnome/shell_extension_probe.h"

namespace tessel::gnome {
namespace {

constexpr char kPath[] = "/org/tessel/Shell";
constexpr char kInterface[] = "org.tessel.Shell1";

// Each >> moves on through the argument, so the order of the four reads must match the structure
// sent: x, y, width, height.
QRect rectOf(const QDBusArgument& argument) {
  int x = 0, y = 0, width = 0, height = 0;
  argument.beginStructure();
  argument >> x >> y >> width >> height;
  argument.endStructure();
  return QRect(x, y, width, height);
}

QDBusMessage message(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(kShellExtensionBusName),
                                        QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                        QString::fromLatin1(method));
}

}  // namespace

ShellExtension::ShellExtension(bool present, QObject* parent)
    : QObject(parent),
      watcher_(QString::fromLatin1(kShellExtensionBusName), QDBusConnection::sessionBus(),
               QDBusServiceWatcher::WatchForOwnerChange),
      present_(present) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QString::fromLatin1(kShellExtensionBusName);
  const QString path = QString::fromLatin1(kPath);
  const QString interface = QString::fromLatin1(kInterface);
  // Connected even when no extension is present, so that one that appears later is heard without
  // further setup.
  bus.connect(service, path, interface, "Pointer", this,
              SLOT(onPointer(QString, double, double, uint)));
  bus.connect(service, path, interface, "Key", this, SLOT(onKey(QString)));
  bus.connect(service, path, interface, "MenuActivated", this, SLOT(onMenuActivated(QString)));
  bus.connect(service, path, interface, "WorkAreaChanged", this,
              SLOT(onWorkAreaChanged(QDBusMessage)));
  // A new owner (the Shell restarted) is a new extension: Tessel registers
  // again as it would with one that appeared.
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString& oldOwner, const QString& newOwner) {
            // A direct handover names both owners: vanished() runs first, then appeared(), so
            // `present_` ends true and the new owner is told everything. A first appearance has an
            // empty old owner and runs appeared() alone.
            if (!oldOwner.isEmpty()) vanished();
            if (!newOwner.isEmpty()) appeared();
          });
}

ShellExtension::~ShellExtension() = default;

void ShellExtension::appeared() {
  // Set before the calls below, which call() would otherwise drop. A false watch or grab is not
  // sent, since a new extension starts without either.
  present_ = true;
  if (title_) call("RegisterPanel", *title_);
  if (watching_) call("WatchPointer", true);
  if (grabbed_) call("GrabKeys", true);
  if (!menu_.isEmpty()) call("SetMenu", QString::fromUtf8(menu_));
  askWorkArea();
}

// What the extension had (its grab of the keys, its watch) went with it;
// what Tessel last asked for is kept for the next one.
void ShellExtension::vanished() {
  present_ = false;
}

void ShellExtension::call(const char* method, const QVariant& argument) {
  // Dropping the call loses nothing for the setters, which store their value first.
  if (!present_) return;
  QDBusMessage m = message(method);
  m << argument;
  QDBusConnection::sessionBus().asyncCall(m);
}

// Not waited for, as no call here is: the bus keeps one sender's calls in
// order, and the extension takes each as it comes.
void ShellExtension::registerPanel(const QString& title) {
  title_ = title;
  call("RegisterPanel", title);
}

void ShellExtension::watchPointer(bool watching) {
  watching_ = watching;
  call("WatchPointer", watching);
}

void ShellExtension::grabKeys(bool grabbed) {
  grabbed_ = grabbed;
  call("GrabKeys", grabbed);
}

void ShellExtension::setMenu(const QByteArray& json) {
  // An empty menu is sent to the extension of the moment, but appeared() does not replay it to a
  // later one.
  menu_ = json;
  call("SetMenu", QString::fromUtf8(json));
}

void ShellExtension::askWorkArea() {
  if (!present_) return;
  QDBusConnection::sessionBus().callWithCallback(message("GetWorkArea"), this,
                                                 SLOT(onWorkAreaChanged(QDBusMessage)));
}

void ShellExtension::onPointer(const QString& kind, double x, double y, uint time) {
  emit pointer(kind, x, y, time);
}

void ShellExtension::onKey(const QString& name) {
  emit key(name);
}

void ShellExtension::onMenuActivated(const QString& id) {
  emit menuActivated(id);
}

// Takes both the reply to GetWorkArea and the WorkAreaChanged signal, as each carries the area as
// its first argument. A message without arguments is ignored.
void ShellExtension::onWorkAreaChanged(const QDBusMessage& m) {
  if (m.arguments().isEmpty()) return;
  emit workAreaChanged(rectOf(m.arguments().first().value<QDBusArgument>()));
}

}  // namespace tessel::gnome
