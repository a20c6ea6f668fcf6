#pragma once

class QRegion;
class QWidget;

namespace tessel {

// Tells the window manager that a top-level widget is the shelf's panel:
// no taskbar or pager entry, above other windows, on every desktop, a
// utility window, never given the input focus. Call it once the widget's
// window flags are final and before it is first shown (Qt rewrites the
// window type whenever the flags change). Does nothing off X11.
void applyPanelWindowHints(QWidget* window);

// Asks a compositor that can (KWin) to blur what lies behind the region
// of the window, in the widget's coordinates; an empty region asks for no
// blur. Does nothing off X11 or where no compositor listens.
void setKdeBlurBehind(QWidget* window, const QRegion& region);

}  // namespace tessel
