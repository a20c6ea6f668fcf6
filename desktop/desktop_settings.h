#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QFileSystemWatcher;

#include "desktop/color_scheme.h"

namespace tessel {

class DesktopTheme;

// The desktop's animation switch and light/dark preference, read once at
// start and kept up to date where the desktop says when they change. The
// light/dark preference is the desktop's own setting where it keeps one the
// portal does not report (Xfce, MATE, Cinnamon, KDE, LXQt: DesktopTheme),
// else the portal's. The freedesktop settings portal answers for GNOME, KDE
// and others; without
// it KDE's kdeglobals and GNOME's dconf database are read directly, once the
// portal has failed to answer, and watched. No process is started. Until an
// answer arrives the values are the defaults (motion on, the scheme of the
// application palette). Main thread only.
class DesktopSettings final : public QObject {
  Q_OBJECT

 public:
  explicit DesktopSettings(QObject* parent = nullptr);
  ~DesktopSettings() override;

  // The desktop asks for no animations.
  bool reduceMotion() const;

  // The desktop's preference where it states one, else the lightness of the
  // application palette's window colour.
  ColorScheme colorScheme() const;

 signals:
  void reduceMotionChanged(bool reduceMotion);
  void colorSchemeChanged(tessel::ColorScheme scheme);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public slots:
  // The portal's SettingChanged signal (QtDBus finds public slots only).
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void readPortal(const QString& group, const QString& key);
  void apply(const QString& group, const QString& key, const QVariant& value);
  void readFallbacks();
  void readKdeGlobals();
  void readDconf();
  void refresh();

  std::optional<bool> gnomeAnimations_;       // enable-animations
  std::optional<double> kdeAnimationFactor_;  // AnimationDurationFactor
  std::optional<ColorScheme> portalScheme_;   // none: no preference stated
  // What the portal says wins over what the fallbacks read.
  bool gnomeFromPortal_ = false;
  bool kdeFromPortal_ = false;
  bool fallbacksRead_ = false;
  bool lastReduceMotion_ = false;
  ColorScheme lastScheme_ = ColorScheme::light;
  QFileSystemWatcher* watcher_ = nullptr;  // kdeglobals and dconf
  // The desktop's own light or dark setting, where it keeps one; it wins over
  // the portal, whose answer there is none or stale.
  std::unique_ptr<DesktopTheme> ownTheme_;
};

}  // namespace tessel
