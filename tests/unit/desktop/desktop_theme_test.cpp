/*
 * Checks, table by table, how the desktop is recognised and how dark or light is worked out from a
 * theme name or from a KDE or LXQt settings file. The name tests pass strings directly, while the
 * file test writes each row to a temporary file and gives its path to the reader for that desktop.
 * Where nothing usable is said, the scheme is nullopt and not a default.
 */
#include "desktop/desktop_theme.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tessel {
namespace {

// The value is a list separated by colons, and unknown names are passed over: "Unity:XFCE" gives
// xfce. With two known names the earlier one wins, so "lxqt:kde" gives lxqt, which also shows that
// case does not matter.
TEST(DesktopTheme, TheDesktopIsTheFirstKnownNameOfXdgCurrentDesktop) {
  const struct {
    const char* value;
    DesktopKind kind;
  } rows[] = {
      {"XFCE", DesktopKind::xfce},
      {"MATE", DesktopKind::mate},
      {"X-Cinnamon", DesktopKind::cinnamon},
      {"KDE", DesktopKind::kde},
      {"LXQt", DesktopKind::lxqt},
      {"ubuntu:GNOME", DesktopKind::other},
      {"", DesktopKind::other},
      {"Unity:XFCE", DesktopKind::xfce},
      {"lxqt:kde", DesktopKind::lxqt},
      {"sway", DesktopKind::other},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(desktopKindOf(QString::fromLatin1(row.value)), row.kind) << row.value;
  }
}

// Dark needs a hint in the name, which need not be the word itself, as BlackMATE shows. A name
// without a hint, such as Menta, counts as light, but a blank one says nothing.
TEST(DesktopTheme, ThemeNamesSayDarkOrLight) {
  const struct {
    const char* name;
    std::optional<ColorScheme> scheme;
  } rows[] = {
      {"Adwaita-dark", ColorScheme::dark},
      {"Mint-Y-Dark-Aqua", ColorScheme::dark},
      {"BreezeDark", ColorScheme::dark},
      {"Greybird-dark", ColorScheme::dark},
      {"BlackMATE", ColorScheme::dark},
      {"HighContrastInverse", ColorScheme::dark},
      {"Adwaita", ColorScheme::light},
      {"Greybird", ColorScheme::light},
      {"Menta", ColorScheme::light},
      {"BreezeLight", ColorScheme::light},
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(schemeOfThemeName(QString::fromLatin1(row.name)), row.scheme) << row.name;
  }
}

// kdeglobals and lxqt.conf as those desktops write them: the colours win
// over the names, which count where no colour is written.
TEST(DesktopTheme, KdeAndLxqtFilesSayDarkOrLight) {
  const struct {
    const char* label;
    // Picks the reader: kdeGlobalsScheme when true, lxqtScheme when false.
    bool kde;
    const char* contents;
    std::optional<ColorScheme> scheme;
  } rows[] = {
      {"Breeze Dark", true,
       "[Colors:Window]\nBackgroundNormal=32,35,38\n\n[General]\nColorScheme=BreezeDark\n",
       ColorScheme::dark},
      {"Breeze", true, "[Colors:Window]\nBackgroundNormal=239,240,241\n", ColorScheme::light},
      {"a dark custom scheme with a light name", true,
       "[Colors:Window]\nBackgroundNormal=20,20,20\n[General]\nColorScheme=MyLight\n",
       ColorScheme::dark},
      {"the name alone", true, "[General]\nColorScheme=BreezeDark\n", ColorScheme::dark},
      {"nothing said", true, "[KDE]\nAnimationDurationFactor=0\n", std::nullopt},
      {"damaged colour", true, "[Colors:Window]\nBackgroundNormal=bogus\n", std::nullopt},
      {"LXQt dark palette", false, "[Palette]\nwindow_color=#31363b\n", ColorScheme::dark},
      {"LXQt light palette, dark theme name", false,
       "[General]\ntheme=dark\n[Palette]\nwindow_color=#efefef\n", ColorScheme::light},
      {"LXQt theme alone", false, "[General]\ntheme=dark\n", ColorScheme::dark},
      {"LXQt nothing", false, "[General]\nicon_theme=oxygen\n", std::nullopt},
  };
  QTemporaryDir dir;
  for (const auto& row : rows) {
    const QString path = dir.filePath(QStringLiteral("conf"));
    QFile file(path);
    // The rows share one path, so Truncate has to remove the text of the row before, or a longer
    // one would leave its tail behind.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(row.contents);
    file.close();
    EXPECT_EQ(row.kde ? kdeGlobalsScheme(path) : lxqtScheme(path), row.scheme) << row.label;
  }
  // This name is not created above: a missing file gives nullopt, like a file that says nothing.
  EXPECT_EQ(kdeGlobalsScheme(dir.filePath(QStringLiteral("none"))), std::nullopt);
}

}  // namespace
}  // namespace tessel
