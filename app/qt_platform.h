#pragma once

namespace tessel {

// Chooses Qt's platform before the application object exists: natively on
// a Wayland compositor that offers the layer shell, through XWayland on any
// other Wayland session, Qt's own choice elsewhere; QT_QPA_PLATFORM set by
// the user stands. With `verbose`, prints the choice and its reason once.
void chooseQtPlatform(bool verbose);

}  // namespace tessel
