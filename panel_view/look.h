#pragma once

// The helpers that give every view of the program one look.

#include <QFont>
#include <QPixmap>
#include <QString>
#include <optional>

class QLabel;
class QPalette;

namespace tessel {

// The two text colours. They follow the light or dark appearance of the
// widget that draws them, so they are resolved against its palette.
enum class TextColor { ink, mutedInk };

// Our own vector glyph for a symbol name the program uses
// ("square.3.layers.3d", "xmark", "chevron.up", "chevron.down") at a point
// size and weight; no image for any other name.
std::optional<QPixmap> symbol(const QString& name, qreal size,
                              QFont::Weight weight = QFont::Normal);

// A new text label in the system font of the given size and weight,
// coloured with `color` in whatever appearance it is shown.
QLabel* label(const QString& text, qreal size, QFont::Weight weight, TextColor color);

// True when the palette is a dark appearance.
bool usesDarkAppearance(const QPalette& palette);

}  // namespace tessel
