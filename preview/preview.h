#pragma once

// A viewer for one file, standing in for the system's preview view: images,
// PDF documents, text and source code, and for anything else an information
// card with the file's icon, name, kind, size and date.

#include <QMimeType>
#include <QtGlobal>
#include <filesystem>

class QWidget;

namespace tessel {

enum class PreviewKind { image, pdf, text, card };

// Text files are shown up to this many bytes; longer ones say so.
inline constexpr qint64 kTextPreviewLimit = 1 << 20;

// The viewer for a file of this type. PDF needs the PDF module; without it a
// PDF gets the card.
PreviewKind previewKindFor(const QMimeType& type);

// Source code, scripts and data files read better in a fixed-width font and
// without wrapping; prose (plain text, Markdown) in the proportional font,
// wrapped at the window's width.
bool prefersMonospace(const QMimeType& type);

// The viewer for `file`, parented to `parent`; never null. A file that cannot
// be shown (unreadable, damaged, not a regular file) gets the card, which then
// says why.
QWidget* makeFilePreview(const std::filesystem::path& file, QWidget* parent = nullptr);

}  // namespace tessel
