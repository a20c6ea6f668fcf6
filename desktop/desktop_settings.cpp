/*
 * Merges several sources for two settings, reduced motion and light or dark, into one cached
 * answer each. The constructor starts from the palette and then asks the portal without blocking;
 * a missing session bus, or a failed answer for the GNOME or KDE key, turns on the file readers.
 * Each source stores what it learned and calls refresh(), which weighs them all, updates the cache
 * and emits a signal for a value that changed. The getters return the cache and never wait.
 */
#include "desktop/desktop_settings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

#include "desktop/dconf_database.h"
#include "desktop/desktop_theme.h"

namespace tessel {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");
const QString kKdeGlobals = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kAnimationFactor = QStringLiteral("AnimationDurationFactor");
constexpr std::string_view kDconfEnableAnimations =
    "/org/gnome/desktop/interface/enable-animations";

// The portal may have to be started first; the answer is not worth waiting long for.
constexpr int kPortalTimeoutMs = 2000;

// The portal wraps its values in one or two variants.
QVariant unwrap(QVariant v) {
  while (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

ColorScheme paletteScheme() {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

QString kdeGlobalsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/kdeglobals");
}

}  // namespace

DesktopSettings::DesktopSettings(QObject* parent) : QObject(parent) {
  // Set before anything can call refresh(), which compares against it.
  lastScheme_ = paletteScheme();
  qApp->installEventFilter(this);
  ownTheme_ = followDesktopTheme(desktopKindOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
  if (ownTheme_) {
    connect(ownTheme_.get(), &DesktopTheme::schemeChanged, this, &DesktopSettings::refresh);
    // The follower may have read its setting while it was being constructed, before the connection
    // above existed, so that first value is fetched here.
    refresh();
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Without a bus no reply will ever arrive to trigger the fallbacks, so they are read at once.
    readFallbacks();
    return;
  }
  // QtDBus matches the slot's parameter types by name, which needs them registered.
  qRegisterMetaType<QDBusVariant>();
  // Subscribed before the first reads are sent, so a change made while they are under way is still
  // heard.
  bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
              SLOT(settingChanged(QString, QString, QDBusVariant)));
  readPortal(kAppearance, kColorScheme);
  readPortal(kGnomeInterface, kEnableAnimations);
  // On GNOME this key may well fail while the one above succeeds. The fallbacks then run too, and
  // gnomeFromPortal_ keeps dconf from replacing the portal's value.
  readPortal(kKdeGlobals, kAnimationFactor);
}

// Defined here, where DesktopTheme is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
DesktopSettings::~DesktopSettings() = default;

bool DesktopSettings::reduceMotion() const {
  return lastReduceMotion_;
}

ColorScheme DesktopSettings::colorScheme() const {
  return lastScheme_;
}

void DesktopSettings::readPortal(const QString& group, const QString& key) {
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface,
                                                     QStringLiteral("Read"));
  call << group << key;
  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(call, kPortalTimeoutMs), this);
  // With `this` as context and parent, a reply that comes after destruction calls nothing. The
  // watcher is inside its own signal here, hence deleteLater() rather than delete.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, group, key](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
              apply(group, key, unwrap(reply.arguments().first()));
            } else if (group != kAppearance) {
              // No portal, or one that does not know this desktop: ask the desktop itself.
              readFallbacks();
            }
          });
}

// Signals for every group arrive here; apply() drops the ones it does not know.
void DesktopSettings::settingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value) {
  apply(group, key, unwrap(value.variant()));
}

void DesktopSettings::apply(const QString& group, const QString& key, const QVariant& value) {
  if (group == kAppearance && key == kColorScheme) {
    bool ok = false;
    // A value that does not convert leaves ok false and so counts as no preference: 1 gives dark,
    // 2 gives light, 0 or 7 gives none and the palette decides.
    const uint v = value.toUInt(&ok);
    portalScheme_.reset();  // 0 and anything unknown: no preference
    if (ok && v == 1) portalScheme_ = ColorScheme::dark;
    if (ok && v == 2) portalScheme_ = ColorScheme::light;
  } else if (group == kGnomeInterface && key == kEnableAnimations) {
    // A value of another type is ignored whole: the last known value stays, and the fallback is
    // not shut out.
    if (value.metaType() != QMetaType::fromType<bool>()) return;
    gnomeAnimations_ = value.toBool();
    gnomeFromPortal_ = true;
  } else if (group == kKdeGlobals && key == kAnimationFactor) {
    bool ok = false;
    // Going through a string accepts the factor both as text and as a number.
    const double factor = value.toString().toDouble(&ok);
    if (!ok) return;
    kdeAnimationFactor_ = factor;
    kdeFromPortal_ = true;
  } else {
    return;
  }
  refresh();
}

void DesktopSettings::readFallbacks() {
  if (fallbacksRead_) return;
  // Both the GNOME and the KDE read can fail; the second failure must not create a second watcher.
  fallbacksRead_ = true;
  readKdeGlobals();
  readDconf();
  // Watch the folders too: KDE and dconf both write a new file and rename
  // it over the old one.
  watcher_ = new QFileSystemWatcher(this);
  for (const QString& path : {kdeGlobalsPath(), dconfUserDatabasePath()}) {
    const QFileInfo file(path);
    if (file.exists()) watcher_->addPath(file.filePath());
    if (file.dir().exists()) watcher_->addPath(file.dir().path());
  }
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
    readKdeGlobals();
    readDconf();
  });
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    for (const QString& path : {kdeGlobalsPath(), dconfUserDatabasePath()}) {
      // A file replaced by a rename drops out of the watcher, and one that did not exist at start
      // was never in it. Without adding it here, later writes in place would go unnoticed.
      if (QFileInfo::exists(path) && !watcher_->files().contains(path)) watcher_->addPath(path);
    }
    readKdeGlobals();
    readDconf();
  });
}

void DesktopSettings::readKdeGlobals() {
  if (kdeFromPortal_) return;
  QSettings globals(kdeGlobalsPath(), QSettings::IniFormat);
  bool ok = false;
  const double factor =
      globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toString().toDouble(&ok);
  // A missing file, a missing key and text that is no number all clear the factor, so deleting the
  // key brings motion back.
  kdeAnimationFactor_ = ok ? std::optional(factor) : std::nullopt;
  refresh();
}

// GNOME without a portal: its dconf database, read in place rather than
// through a gsettings process.
void DesktopSettings::readDconf() {
  if (gnomeFromPortal_) return;
  // Another GSettings backend (memory, keyfile) keeps nothing in dconf.
  const QByteArray backend = qgetenv("GSETTINGS_BACKEND");
  if (!backend.isEmpty() && backend != "dconf") return;
  QFile database(dconfUserDatabasePath());
  // Not set: the schema's default, animations on.
  gnomeAnimations_ = database.open(QIODevice::ReadOnly)
                         ? dconfBoolean(database.readAll(), kDconfEnableAnimations)
                         : std::nullopt;
  refresh();
}

void DesktopSettings::refresh() {
  // Either desktop's setting is enough, and an unset one counts as motion on: a factor of 0
  // reduces motion, 0.5 or no factor does not.
  const bool reduce = (gnomeAnimations_ && !*gnomeAnimations_) ||
                      (kdeAnimationFactor_ && *kdeAnimationFactor_ == 0);
  // Order of precedence: the desktop's own setting, then the portal, then the palette.
  std::optional<ColorScheme> stated = ownTheme_ ? ownTheme_->scheme() : std::nullopt;
  if (!stated) stated = portalScheme_;
  const ColorScheme scheme = stated.value_or(paletteScheme());
  if (reduce != lastReduceMotion_) {
    // Stored before the signal goes out, so a slot that calls the getter sees the new value.
    lastReduceMotion_ = reduce;
    emit reduceMotionChanged(reduce);
  }
  if (scheme != lastScheme_) {
    lastScheme_ = scheme;
    emit colorSchemeChanged(scheme);
  }
}

bool DesktopSettings::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object sees the events of other objects too, hence the check on
  // `watched`. The palette matters only while neither the desktop nor the portal states a scheme.
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !portalScheme_ &&
      !(ownTheme_ && ownTheme_->scheme())) {
    refresh();
  }
  // Never consumes the event; the application still has to handle the palette change.
  return false;
}

}  // namespace tessel
