#pragma once

#include <QPalette>

namespace tessel {

// The palettes the panel is given when its appearance is forced, or when the
// desktop states a preference the application palette does not follow.
QPalette lightShelfPalette();
QPalette darkShelfPalette();

}  // namespace tessel
