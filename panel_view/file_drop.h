#pragma once

// What the shelf reads of a drag over its panel: the dragged data and, for a
// drag that started in this process, its source. A plain value, so the
// panel's drag events can be forwarded without the view seeing them, and the
// view's rules can be driven without a platform drag.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class QDropEvent;
class QMimeData;
class QObject;

namespace tessel {

struct FileDragInfo {
  const QMimeData* data = nullptr;
  const QObject* source = nullptr;  // null for a drag from another program
};

FileDragInfo fileDragInfo(const QDropEvent& event);

// Whether `source` is one of the shelf's tiles or a part of one.
bool isShelfTile(const QObject* source);

// The local files and folders named by the drag's text/uri-list, in its order.
// Other schemes and file URIs of another host are left out.
std::vector<std::filesystem::path> draggedFiles(const QMimeData* data, std::string_view hostName);

// This machine's name, as a file URI's host names it.
std::string localHostName();

}  // namespace tessel
