#pragma once

// The helpers that give every view of the program one look.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <optional>

class QLabel;

namespace tessel {

// The two text colours. They follow the light or dark appearance of the
// widget that draws them, so they are resolved against its palette.
enum class TextColor { ink, mutedInk };

// Secondary text is the primary text colour at this opacity, close to what
// the common desktops use for dimmed labels.
inline constexpr qreal kMutedInkAlpha = 0.55;

// The colour `color` stands for in `palette`: ink is its WindowText, muted ink
// the same at kMutedInkAlpha.
QColor textColor(TextColor color, const QPalette& palette,
                 QPalette::ColorGroup group = QPalette::Active);

// The program's own vector glyphs.
enum class Glyph {
  shelf,  // three stacked layers: the shelf's emblem where no icon is installed
  close,  // a cross
  up,     // a chevron pointing up
  down,   // a chevron pointing down
};

// `glyph` in a square of `size` logical pixels, its strokes heavier with
// `weight`; no image for a size that is not positive. The glyph is black on
// transparent, a template to colour with `tinted`. It is drawn for
// `devicePixelRatio` (0: the primary screen's), and the pixmap carries that
// ratio, so it stays sharp on dense screens.
std::optional<QPixmap> symbol(Glyph glyph, qreal size, QFont::Weight weight = QFont::Normal,
                              qreal devicePixelRatio = 0);

// `pixmap` with every painted pixel in `color`, its coverage kept.
QPixmap tinted(const QPixmap& pixmap, const QColor& color);

// A new text label in the application font, `size` logical pixels high (the
// unit of all our frames, so text keeps its place in them at every scale
// factor) and of the given weight, its text in `color` as resolved against the
// label's own palette, again whenever that palette changes (a switch between
// light and dark reaches it from its parent).
QLabel* label(const QString& text, qreal size, QFont::Weight weight, TextColor color);

// True when the palette is a dark appearance: its window is darker than its
// text.
bool usesDarkAppearance(const QPalette& palette);

}  // namespace tessel
