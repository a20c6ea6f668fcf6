/*
 * Offers one file's URI in two clipboard formats, the second of which puts the operation on a line
 * before the URI.
 */
#include "transfer/file_clipboard.h"

#include <QMimeData>

#include "platform/uri/uri_list.h"

namespace tessel {

QMimeData* storedFileMimeData(const std::string& path) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(xds::uriListOf(path)));
  data->setData(QStringLiteral("x-special/gnome-copied-files"),
                QByteArray::fromStdString("copy\n" + xds::fileUri(path)));
  return data;
}

}  // namespace tessel
