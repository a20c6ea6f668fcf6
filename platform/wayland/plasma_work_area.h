#pragma once

// The work area of a screen under Plasma on Wayland. KWin lays layer
// surfaces out in the output less other layer surfaces' exclusive zones,
// and Plasma's panels are not layer surfaces: a panel centred by KWin is
// centred on the whole screen. plasmashell knows its panels; it is asked.

#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class QScreen;

namespace tessel::wayland {

// One panel as plasmashell's script reports it.
struct PlasmaPanel {
  QString location;  // "top", "bottom", "left", "right"
  int thickness = 0;
  QString hiding;  // "none" reserves its room; the others do not
  QRect screen;    // the screen it is on
};

// The lines the script prints, one panel each, read; lines that make no
// sense are left out.
std::vector<PlasmaPanel> parsePlasmaPanels(const QString& printed);

// The screen less the room its panels reserve.
QRect workAreaWithPanels(const QRect& screen, const std::vector<PlasmaPanel>& panels);

// None off KDE, or when plasmashell does not answer within a second.
std::optional<QRect> plasmaWorkArea(const QScreen& screen);

}  // namespace tessel::wayland
