#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_promise.h"
#include "platform/files/platform_error.h"

class QDBusMessage;
class QMimeData;

namespace tessel {

// The file promise KDE's file manager, KIO and the Plasma desktop take
// instead of X Direct Save. The drag carries our session-bus connection's
// unique name and an object path; when the drop lands in a folder, the
// receiver calls org.kde.ark.DndExtract.extractSelectedFilesTo(folder) on
// that object, with the folder as a local path. The file keeps the promised
// name. Each drag gets its own object path, exported from the start of the
// drag until a while after its drop; no well-known name is taken, so only
// programs on the same session bus can reach it. Calls are served only
// after the drop: receivers call once the button is released, and nobody
// else may have the item written while the user is still dragging it.
// Main thread only.
class KdePromise final : public QObject, public FilePromiseTransport {
  Q_OBJECT

 public:
  using Done = FilePromiseTransport::Done;
  using Writer = FilePromiseTransport::Writer;

  static constexpr const char* kServiceFormat = "application/x-kde-ark-dndextract-service";
  static constexpr const char* kPathFormat = "application/x-kde-ark-dndextract-path";
  static constexpr const char* kInterface = "org.kde.ark.DndExtract";
  static constexpr const char* kMethod = "extractSelectedFilesTo";

  // How long an offer stays exported after a drop. KDE's receivers call
  // during the drop or just after it; a drop taken by X Direct Save never
  // calls. A write already under way is answered after this all the same.
  static constexpr std::chrono::milliseconds kDropWait = std::chrono::seconds(10);

  // The application's promise on the session bus, made on first use; null
  // when there is no session bus.
  static KdePromise* forApplication();

  KdePromise(QDBusConnection connection, std::chrono::milliseconds dropWait = kDropWait,
             QObject* parent = nullptr);
  ~KdePromise() override;

  // A drag promising `fileName` is about to start: exports a new object for
  // it, ending any earlier offer. False when the object could not be exported;
  // the drag must then not carry the KDE formats.
  bool offer(std::string fileName, Writer writer);

  // As offer(), and the drag's data carries the two formats.
  bool offer(QMimeData& data, const std::string& fileName, Writer writer) override;

  // What the drag carries in kServiceFormat and kPathFormat (UTF-8), for the
  // current offer; empty without one.
  QByteArray serviceName() const;
  QByteArray objectPath() const;

  // The drag is over. Without a drop no call can follow and the offer ends
  // now; after a drop calls are served until the drop wait has passed.
  void dragEnded(bool dropped) override;

 private:
  struct Offer {
    std::uint64_t serial = 0;
    QString path;
    std::string fileName;
    Writer writer;
    std::unique_ptr<QObject> endpoint;  // the exported object
    bool dropped = false;
  };

  void serve(std::uint64_t serial, const QString& folder, const QDBusMessage& call);
  void endOffer();

  QDBusConnection connection_;
  const std::chrono::milliseconds dropWait_;
  std::optional<Offer> offer_;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace tessel
