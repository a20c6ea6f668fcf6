#pragma once

// What the shelf reads of a drag over its panel, once, when the drag enters:
// the local files it carries, or else whether it offers content (an image,
// a link, text: see content_drop.h), and whether the shelf's own tile
// started it. A
// plain value, so that the panel reads the drag's data once (on X11 every
// read is a round trip to the source) and the view's rules can be driven
// without a platform drag.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/dropped_content.h"

class QMimeData;
class QObject;

namespace tessel {

struct FileDrag {
  // The local files and folders its text/uri-list names, in its order.
  std::vector<std::filesystem::path> files;
  // Started by one of the shelf's tiles (or a part of one).
  bool fromShelfTile = false;
  // No files, but content the shelf may take.
  bool offersContent = false;
  // That content, read at the drop (an image may be large, and on X11 every
  // read asks the source).
  std::optional<DroppedContent> content = std::nullopt;

  // Whether there is anything the shelf may take.
  bool offersSomething() const { return !files.empty() || offersContent; }
};

// Reads a drag's data and source: the list once, with this machine's name
// asked once, and, without files, whether it offers content. `source` is
// null for a drag from another program.
FileDrag readFileDrag(const QMimeData* data, const QObject* source);

// Whether `source` is one of the shelf's tiles or a part of one.
bool isShelfTile(const QObject* source);

// The local files and folders named by the drag's text/uri-list (or, when it
// has none, a file manager's x-special/gnome-copied-files), in its order.
// Other schemes and file URIs of another host are left out.
std::vector<std::filesystem::path> draggedFiles(const QMimeData* data, std::string_view hostName);

// This machine's name, as a file URI's host names it.
std::string localHostName();

}  // namespace tessel
