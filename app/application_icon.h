// The program's own icon, for its windows and wherever it is shown.
#pragma once

#include <QIcon>

namespace tessel {

// The icon at 32, 64, 128 and 256 pixels from the program's resources. Its
// pictures are read when asked for and let go once the event loop runs
// again: a shelf at rest would otherwise hold a third of a megabyte of
// decoded pixels for a picture that windows hand to the X server once, when
// they are made.
QIcon applicationIcon();

// The same pictures read and kept, as a plain QIcon holds them.
QIcon decodedApplicationIcon();

}  // namespace tessel
