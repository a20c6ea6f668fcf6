/*
 * Reads the desktop's font and icon theme before Qt's application object is made and sets them on
 * it afterwards; one file-level variable carries them between the two calls.
 */
#include "app/gnome_look.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <optional>

#include "app/window_system_choice.h"
#include "platform/gnome/gnome_interface.h"

namespace tessel {
namespace {

std::optional<gnome::GnomeInterface> gnomeInterface;

}  // namespace

void prepareGnomeLook() {
  if (!desktopIsGnome() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) return;
  // Qt's generic theme: no GTK, and no GNOME defaults in place of the user's.
  QGuiApplication::setDesktopSettingsAware(false);
  gnomeInterface = gnome::readGnomeInterface();
}

void applyGnomeLook() {
  // Still empty when prepareGnomeLook returned early, which leaves Qt's own look alone.
  if (!gnomeInterface) return;
  if (gnomeInterface->font) {
    const gnome::FontDescription font = gnome::parseFontDescription(*gnomeInterface->font);
    // Starts from the font in force, so a description without a family or size leaves that part
    // unchanged.
    QFont appFont = QApplication::font();
    if (!font.family.empty()) appFont.setFamily(QString::fromStdString(font.family));
    if (font.points) appFont.setPointSizeF(*font.points);
    QApplication::setFont(appFont);
  }
  if (gnomeInterface->iconTheme) {
    QIcon::setThemeName(QString::fromStdString(*gnomeInterface->iconTheme));
  }
}

}  // namespace tessel
