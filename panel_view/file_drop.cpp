#include "panel_view/file_drop.h"

#include <QMimeData>
#include <limits.h>
#include <unistd.h>

#include "panel_view/content_drop.h"
#include "platform/uri/uri_list.h"
#include "tiles/entry_view.h"

namespace tessel {
namespace {

constexpr const char* kUriListFormat = "text/uri-list";
// What GTK file managers put on the clipboard: "copy" or "cut", then URIs.
constexpr const char* kCopiedFilesFormat = "x-special/gnome-copied-files";

}  // namespace

FileDrag readFileDrag(const QMimeData* data, const QObject* source) {
  FileDrag drag;
  drag.files = draggedFiles(data, localHostName());
  drag.fromShelfTile = isShelfTile(source);
  drag.offersContent = drag.files.empty() && !drag.fromShelfTile && offersContent(data);
  return drag;
}

bool isShelfTile(const QObject* source) {
  // A drag may be started by a part of a tile, so the whole chain counts.
  for (const QObject* object = source; object; object = object->parent()) {
    if (qobject_cast<const EntryView*>(object)) return true;
  }
  return false;
}

std::vector<std::filesystem::path> draggedFiles(const QMimeData* data, std::string_view hostName) {
  if (!data) return {};
  // The raw list, not QMimeData::urls(): QUrl calls a file URI of any host
  // local, and only the list's own bytes say what a GTK source sent.
  QByteArray text;
  if (data->hasFormat(QLatin1String(kUriListFormat))) {
    text = data->data(QLatin1String(kUriListFormat));
  } else if (data->hasFormat(QLatin1String(kCopiedFilesFormat))) {
    text = data->data(QLatin1String(kCopiedFilesFormat));
    // Its first line says copy or cut; the shelf copies either way.
    const qsizetype end = text.indexOf('\n');
    text = end < 0 ? QByteArray() : text.mid(end + 1);
  } else {
    return {};
  }
  std::vector<std::filesystem::path> files;
  for (std::string& path :
       xds::parseUriList(std::string_view(text.constData(), text.size()), hostName)) {
    files.emplace_back(std::move(path));
  }
  return files;
}

std::string localHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace tessel
