#pragma once

// An SVG document reduced to what its own file holds, before it is drawn.
// Qt's SVG reader draws the file an <image> names by a path (any picture of
// the user's would show in the thumbnail of a stranger's drawing), and reads
// a style sheet a processing instruction names; neither is part of the
// picture. Pure rewriting, no drawing: the renderer draws the result.

#include <QByteArray>
#include <optional>

namespace tessel::render::core {

// The largest document taken, once inflated: far more than any drawing, and
// far below the renderer's memory.
inline constexpr qsizetype kMaxSvgBytes = qsizetype(64) << 20;

// `document` (SVG text, or gzip-compressed as in .svgz files) as SVG text
// without what it takes from outside: every <image> (of any namespace prefix)
// whose reference is not a data: URL is left out with what it holds, and so
// are processing instructions, comments and the document type declaration
// (entities it declares are already expanded in place). Everything else
// stays as it was. None when the document is not well-formed XML, or
// larger than kMaxSvgBytes.
std::optional<QByteArray> selfContainedSvg(const QByteArray& document);

}  // namespace tessel::render::core
