#include "transfer/file_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <chrono>
#include <optional>

#include "platform/file_transfer.h"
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

namespace {

// Another program's copy makes the clipboard delete ours.
bool clipboardHolds(const QMimeData* data) {
  return data && QGuiApplication::clipboard()->mimeData() == data;
}

}  // namespace

// As long as a drag waits for the key: a copy is felt no sooner.
constexpr std::chrono::milliseconds kKeyWait{100};

ClipboardTypes clipboardTypesHere() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
             ? ClipboardTypes::fixedWhenSet
             : ClipboardTypes::listedOnRequest;
}

void copyStoredFile(const std::string& path, FileTransferPortal* portal,
                    std::function<void(const PlatformError&)> failed, ClipboardTypes types) {
  QMimeData* data = storedFileMimeData(path);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (types == ClipboardTypes::fixedWhenSet) {
    std::optional<std::string> key;
    if (portal && portal->available()) {
      Result<std::string> started = portal->startWithin(path, kKeyWait);
      if (started) {
        key = std::move(started).value();
      } else if (failed) {
        failed(started.error());
      }
    }
    if (key) {
      data->setData(QString::fromLatin1(kFileTransferFormat), QByteArray::fromStdString(*key));
    }
    clipboard->setMimeData(data);  // the clipboard owns it from here on
    // It deletes the data when it takes other data, ours or another
    // program's.
    if (key) portal->stopWith(*key, *data);
    return;
  }
  clipboard->setMimeData(data);
  if (!portal || !portal->available()) return;
  // The clipboard deletes the data when it takes other data: only a guarded
  // pointer may look at it later.
  portal->start(path, [data = QPointer<QMimeData>(data), portal,
                       failed = std::move(failed)](Result<std::string> key) {
    if (!key) {
      if (failed) failed(key.error());
      return;
    }
    if (!clipboardHolds(data)) {
      portal->stop(key.value());
      return;
    }
    // The X11 clipboard lists and reads its data anew for each request.
    data->setData(QString::fromLatin1(kFileTransferFormat), QByteArray::fromStdString(key.value()));
    portal->stopWith(key.value(), *data);
  });
}

}  // namespace tessel
