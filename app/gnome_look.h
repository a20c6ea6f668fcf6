#pragma once

namespace tessel {

// Under GNOME, Qt picks its GTK 3 theme where that plugin is installed (as
// Debian installs it with Qt), and the plugin starts GTK: tens of
// milliseconds of every start-up, for native dialogs Tessel never opens.
// Tessel draws its own look; of the desktop it shows only the interface
// font and the icon theme, which it reads from GNOME's settings itself.
// Left to Qt when the user names a theme (QT_QPA_PLATFORMTHEME).

// Before the application object exists.
void prepareGnomeLook();
// Once it does.
void applyGnomeLook();

}  // namespace tessel
