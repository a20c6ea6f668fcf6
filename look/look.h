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

// Our own vector glyph for a symbol name the program uses
// ("square.3.layers.3d", "xmark", "chevron.up", "chevron.down") in a square
// of `size` points, its strokes heavier with `weight`; no image for any other
// name. The glyph is black on transparent, a template to colour with
// `tinted`. It is drawn for `devicePixelRatio` (0: the primary screen's), and
// the pixmap carries that ratio, so it stays sharp on dense screens.
std::optional<QPixmap> symbol(const QString& name, qreal size, QFont::Weight weight = QFont::Normal,
                              qreal devicePixelRatio = 0);

// `pixmap` with every painted pixel in `color`, its coverage kept.
QPixmap tinted(const QPixmap& pixmap, const QColor& color);

// A new text label in the application font, `size` points high (the unit of
// all our frames, so text keeps its place in them on every screen density)
// and of the given weight, its text in `color` as resolved against the
// label's own palette, again whenever that palette changes (a switch between
// light and dark reaches it from its parent).
QLabel* label(const QString& text, qreal size, QFont::Weight weight, TextColor color);

// True when the palette is a dark appearance: its window is darker than its
// text.
bool usesDarkAppearance(const QPalette& palette);

}  // namespace tessel
