#pragma once

// What a drag or the clipboard offers that is not a local file, as browsers
// and editors give it: an image's own bytes (image/png and the like; Chromium
// puts them under application/octet-stream), a web link (text/x-moz-url,
// _NETSCAPE_URL, text/uri-list) with its title, or text. Only what the data
// itself holds is read: an address is never fetched.

#include <optional>

#include "store/dropped_content.h"

class QMimeData;

namespace tessel {

// Whether `data` may hold content the shelf takes: from its formats, and
// for a link from its address (a few bytes), so that a drag is answered
// without its image being read.
bool offersContent(const QMimeData* data);

// The content of `data`, the first that can be stored of: an image in a
// known format, a web link, text. None when none of them is there.
std::optional<DroppedContent> readDroppedContent(const QMimeData* data);

}  // namespace tessel
