/*
 * Turns what a desktop writes in its settings, a colour or a theme name, into light, dark or no
 * statement. The two file readers try the window colour first, since it is what gets painted, and
 * fall back to the name. DesktopTheme keeps the latest result for its followers and signals only
 * real changes.
 */
#include "desktop/desktop_theme.h"

#include <QSettings>
#include <QStringList>

namespace tessel {
namespace {

// Dark themes whose names do not say so.
const char* const kDarkWithoutTheWord[] = {"blackmate", "highcontrastinverse", "adwaita-night"};

// kdeglobals writes colours as "r,g,b", which QSettings reads as a list.
std::optional<QColor> kdeColour(const QVariant& value) {
  const QStringList parts = value.metaType() == QMetaType::fromType<QStringList>()
                                ? value.toStringList()
                                : value.toString().split(QLatin1Char(','));
  // Parts after the third, such as an alpha value, are ignored.
  if (parts.size() < 3) return std::nullopt;
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    rgb[i] = parts[i].trimmed().toInt(&ok);
    // One bad component voids the whole colour, so the caller falls back to the scheme's name.
    if (!ok || rgb[i] < 0 || rgb[i] > 255) return std::nullopt;
  }
  return QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

DesktopKind desktopKindOf(const QString& xdgCurrentDesktop) {
  // "ubuntu:GNOME" holds no name listed here and gives other; "X-Cinnamon" matches once
  // lowercased.
  for (const QString& name : xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("xfce")) return DesktopKind::xfce;
    if (n == QLatin1String("mate")) return DesktopKind::mate;
    if (n == QLatin1String("x-cinnamon") || n == QLatin1String("cinnamon")) {
      return DesktopKind::cinnamon;
    }
    if (n == QLatin1String("kde")) return DesktopKind::kde;
    if (n == QLatin1String("lxqt")) return DesktopKind::lxqt;
  }
  return DesktopKind::other;
}

std::optional<ColorScheme> schemeOfThemeName(const QString& name) {
  const QString n = name.trimmed().toLower();
  if (n.isEmpty()) return std::nullopt;
  if (n.contains(QLatin1String("dark"))) return ColorScheme::dark;
  for (const char* dark : kDarkWithoutTheWord) {
    // Compared whole, not as a substring, so a longer name that merely contains one of these stays
    // light.
    if (n == QLatin1String(dark)) return ColorScheme::dark;
  }
  return ColorScheme::light;
}

ColorScheme schemeOfBackground(const QColor& background) {
  // For example 49,54,59 has a lightness of (49 + 59) / 2 / 255, about 0.21, and is dark.
  return background.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

// QSettings reads an INI file's [General] keys as top-level ones.
std::optional<ColorScheme> kdeGlobalsScheme(const QString& path) {
  QSettings globals(path, QSettings::IniFormat);
  if (auto window = kdeColour(globals.value(QStringLiteral("Colors:Window/BackgroundNormal")))) {
    return schemeOfBackground(*window);
  }
  return schemeOfThemeName(globals.value(QStringLiteral("ColorScheme")).toString());
}

std::optional<ColorScheme> lxqtScheme(const QString& path) {
  QSettings conf(path, QSettings::IniFormat);
  const QColor window(conf.value(QStringLiteral("Palette/window_color")).toString());
  // A missing key gives an empty string and thus an invalid colour, which leads on to the theme's
  // name.
  if (window.isValid()) return schemeOfBackground(window);
  return schemeOfThemeName(conf.value(QStringLiteral("theme")).toString());
}

void DesktopTheme::setScheme(std::optional<ColorScheme> scheme) {
  // Followers read again on any change in a watched folder, so most calls may bring the same
  // value.
  if (scheme == scheme_) return;
  // Set before the signal, because DesktopSettings::refresh() reads scheme() from within it.
  scheme_ = scheme;
  emit schemeChanged();
}

}  // namespace tessel
