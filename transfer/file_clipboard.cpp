#include "transfer/file_clipboard.h"

#include <QMimeData>

#include "platform/uri/uri_list.h"

namespace tessel {

QMimeData* storedFileMimeData(const std::string& path) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(xds::uriListOf(path)));
  // Caja reads only MATE's name for the same content.
  const QByteArray copied = QByteArray::fromStdString("copy\n" + xds::fileUri(path));
  data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
  data->setData(QStringLiteral("x-special/mate-copied-files"), copied);
  return data;
}

}  // namespace tessel
