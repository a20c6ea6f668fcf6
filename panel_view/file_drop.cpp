#include "panel_view/file_drop.h"

#include <QMimeData>
#include <limits.h>
#include <unistd.h>

#include "platform/uri/uri_list.h"
#include "tiles/entry_view.h"

namespace tessel {
namespace {

constexpr const char* kUriListFormat = "text/uri-list";

}  // namespace

FileDrag readFileDrag(const QMimeData* data, const QObject* source) {
  return {draggedFiles(data, localHostName()), isShelfTile(source)};
}

bool isShelfTile(const QObject* source) {
  // A drag may be started by a part of a tile, so the whole chain counts.
  for (const QObject* object = source; object; object = object->parent()) {
    if (qobject_cast<const EntryView*>(object)) return true;
  }
  return false;
}

std::vector<std::filesystem::path> draggedFiles(const QMimeData* data, std::string_view hostName) {
  if (!data || !data->hasFormat(QLatin1String(kUriListFormat))) return {};
  // The raw list, not QMimeData::urls(): QUrl calls a file URI of any host
  // local, and only the list's own bytes say what a GTK source sent.
  const QByteArray text = data->data(QLatin1String(kUriListFormat));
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
