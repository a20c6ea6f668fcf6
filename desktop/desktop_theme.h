#pragma once

// Each desktop's own light or dark setting, where the desktop keeps one that
// the settings portal does not report: Xfce's GTK theme (xfconf's xsettings
// channel), MATE's and Cinnamon's (their GSettings in dconf), KDE's colour
// scheme (kdeglobals, whose portal answer lags) and LXQt's palette and theme
// (lxqt.conf). The desktop is the one XDG_CURRENT_DESKTOP names. Read at
// start and followed while the program runs. Main thread only.

#include <QColor>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "desktop/color_scheme.h"

namespace tessel {

enum class DesktopKind { other, xfce, mate, cinnamon, kde, lxqt };

// The desktop XDG_CURRENT_DESKTOP names (a colon-separated list, the first
// known name wins, case ignored).
DesktopKind desktopKindOf(const QString& xdgCurrentDesktop);

// What a theme's name says: dark when it has "dark" in it, as the dark
// themes of every desktop here are named ("Adwaita-dark", "Mint-Y-Dark-Aqua",
// "BreezeDark", "Greybird-dark") or is one of the few dark ones that do not
// say so; light for any other name; none for no name.
std::optional<ColorScheme> schemeOfThemeName(const QString& name);

// Dark when a window background is darker than mid grey.
ColorScheme schemeOfBackground(const QColor& background);

// KDE's choice in kdeglobals at `path`: the window background of its colour
// scheme ([Colors:Window] BackgroundNormal, what KDE programs paint), else the
// scheme's name ([General] ColorScheme); none when neither is there.
std::optional<ColorScheme> kdeGlobalsScheme(const QString& path);

// LXQt's choice in lxqt.conf at `path`: its Qt palette's window colour
// ([Palette] window_color), else its theme's name ([General] theme).
std::optional<ColorScheme> lxqtScheme(const QString& path);

// One desktop's own setting, followed.
class DesktopTheme : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // None until it has been read, or when the desktop states nothing.
  std::optional<ColorScheme> scheme() const { return scheme_; }

 signals:
  void schemeChanged();

 protected:
  void setScheme(std::optional<ColorScheme> scheme);

 private:
  std::optional<ColorScheme> scheme_;
};

// The follower for `kind`; none for a desktop whose setting the portal
// reports (GNOME) or that keeps none.
std::unique_ptr<DesktopTheme> followDesktopTheme(DesktopKind kind, QObject* parent = nullptr);

}  // namespace tessel
