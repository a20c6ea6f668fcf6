// How each desktop's own setting is read and followed: over D-Bus where the
// desktop says when it changes (xfconf, KDE's config notification), and by
// watching the file it keeps the setting in (dconf, kdeglobals, lxqt.conf),
// whose writers all replace the file by a rename, so its folder is watched
// too. No process is started.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <functional>

#include "desktop/dconf_database.h"
#include "desktop/desktop_theme.h"

namespace tessel {
namespace {

QString configPath(const QString& name) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QLatin1Char('/') + name;
}

// Reads `read` at start and again whenever the file at `path` changes.
class FileTheme : public DesktopTheme {
 public:
  FileTheme(const QString& path, std::function<std::optional<ColorScheme>()> read, QObject* parent)
      : DesktopTheme(parent), path_(path), read_(std::move(read)), watcher_(this) {
    // Until the file's folder exists (a desktop never started yet), the
    // folder above it says when it comes.
    watcher_.addPath(QFileInfo(QFileInfo(path_).path()).path());
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileTheme::reread);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileTheme::reread);
    reread();
  }

  void reread() {
    // A file replaced by a rename is a new file to watch.
    const QString folder = QFileInfo(path_).path();
    if (QFileInfo::exists(folder) && !watcher_.directories().contains(folder)) {
      watcher_.addPath(folder);
    }
    if (QFileInfo::exists(path_) && !watcher_.files().contains(path_)) watcher_.addPath(path_);
    setScheme(read_());
  }

 private:
  QString path_;
  std::function<std::optional<ColorScheme>()> read_;
  QFileSystemWatcher watcher_;
};

// A GTK theme name that MATE or Cinnamon keep in GSettings, read from the
// dconf database in place.
std::unique_ptr<DesktopTheme> dconfTheme(std::string key, QObject* parent) {
  // Another GSettings backend (memory, keyfile) keeps nothing in dconf.
  const QByteArray backend = qgetenv("GSETTINGS_BACKEND");
  if (!backend.isEmpty() && backend != "dconf") return nullptr;
  return std::make_unique<FileTheme>(
      dconfUserDatabasePath(),
      [key]() -> std::optional<ColorScheme> {
        QFile database(dconfUserDatabasePath());
        if (!database.open(QIODevice::ReadOnly)) return std::nullopt;
        const auto theme = dconfString(database.readAll(), key);
        return theme ? schemeOfThemeName(*theme) : std::nullopt;
      },
      parent);
}

}  // namespace

// Xfce's GTK theme, /Net/ThemeName in xfconf's xsettings channel: asked of
// xfconfd (started by the bus when needed), which signals every change.
class XfconfTheme : public DesktopTheme {
  Q_OBJECT

 public:
  explicit XfconfTheme(QObject* parent) : DesktopTheme(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    qRegisterMetaType<QDBusVariant>();
    bus.connect(kService, kPath, kInterface, QStringLiteral("PropertyChanged"), this,
                SLOT(propertyChanged(QString, QString, QDBusVariant)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("PropertyRemoved"), this,
                SLOT(propertyRemoved(QString, QString)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetProperty"));
    call << kChannel << kProperty;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusMessage reply = w->reply();
      // A change heard meanwhile is newer than this answer.
      if (heard_ || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return;
      }
      setScheme(schemeOfThemeName(unwrap(reply.arguments().first()).toString()));
    });
  }

 public slots:
  void propertyChanged(const QString& channel, const QString& property, const QDBusVariant& value) {
    if (channel != kChannel || property != kProperty) return;
    heard_ = true;
    setScheme(schemeOfThemeName(unwrap(value.variant()).toString()));
  }
  void propertyRemoved(const QString& channel, const QString& property) {
    if (channel != kChannel || property != kProperty) return;
    heard_ = true;
    setScheme(std::nullopt);
  }

 private:
  static QVariant unwrap(QVariant v) {
    while (v.metaType() == QMetaType::fromType<QDBusVariant>()) {
      v = v.value<QDBusVariant>().variant();
    }
    return v;
  }

  static inline const QString kService = QStringLiteral("org.xfce.Xfconf");
  static inline const QString kPath = QStringLiteral("/org/xfce/Xfconf");
  static inline const QString kInterface = QStringLiteral("org.xfce.Xfconf");
  static inline const QString kChannel = QStringLiteral("xsettings");
  static inline const QString kProperty = QStringLiteral("/Net/ThemeName");
  bool heard_ = false;
};

// KDE's kdeglobals, watched, and read again on KConfig's own notification
// (plasma-apply-colorscheme sends it after writing).
class KdeTheme : public FileTheme {
  Q_OBJECT

 public:
  explicit KdeTheme(QObject* parent)
      : FileTheme(
            configPath(QStringLiteral("kdeglobals")),
            [] { return kdeGlobalsScheme(configPath(QStringLiteral("kdeglobals"))); }, parent) {
    QDBusConnection::sessionBus().connect(
        QString(), QStringLiteral("/kdeglobals"), QStringLiteral("org.kde.kconfig.notify"),
        QStringLiteral("ConfigChanged"), this, SLOT(configChanged()));
  }

 public slots:
  void configChanged() { reread(); }
};

std::unique_ptr<DesktopTheme> followDesktopTheme(DesktopKind kind, QObject* parent) {
  switch (kind) {
    case DesktopKind::xfce:
      return std::make_unique<XfconfTheme>(parent);
    case DesktopKind::mate:
      return dconfTheme("/org/mate/desktop/interface/gtk-theme", parent);
    case DesktopKind::cinnamon:
      return dconfTheme("/org/cinnamon/desktop/interface/gtk-theme", parent);
    case DesktopKind::kde:
      return std::make_unique<KdeTheme>(parent);
    case DesktopKind::lxqt: {
      const QString path = configPath(QStringLiteral("lxqt/lxqt.conf"));
      return std::make_unique<FileTheme>(
          path, [path] { return lxqtScheme(path); }, parent);
    }
    case DesktopKind::other:
      break;
  }
  return nullptr;
}

}  // namespace tessel

#include "desktop_theme_followers.moc"
