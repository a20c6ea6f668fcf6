#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

#include "platform/file_transfer.h"

class QDBusServiceWatcher;

namespace tessel {

// FileTransferPortal through xdg-document-portal's
// org.freedesktop.portal.FileTransfer on `bus`. It is available while its
// bus name has an owner (watched, so available() asks nobody); it is never
// started on our account, as GTK leaves it too. Each transfer is
// read-only and lasts until stop() or until this program leaves the bus:
// a receiver may ask for the files more than once (on hover and on drop).
class DocumentPortal final : public QObject, public FileTransferPortal {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.portal.Documents";
  static constexpr int kCallTimeoutMs = 5000;

  explicit DocumentPortal(QDBusConnection bus, QObject* parent = nullptr);
  ~DocumentPortal() override;

  bool available() const override { return available_; }
  void start(const std::filesystem::path& path, Started started) override;
  Result<std::string> startWithin(const std::filesystem::path& path,
                                  std::chrono::milliseconds within) override;
  void stop(const std::string& key, std::chrono::milliseconds after = {}) override;
  void stopWith(const std::string& key, QObject& owner) override;

 private:
  std::optional<PlatformError> unreachable(const std::filesystem::path& path) const;
  void addFile(const std::filesystem::path& path, const std::string& key, Started started);

  QDBusConnection bus_;
  QDBusServiceWatcher* watcher_ = nullptr;
  bool available_ = false;
};

}  // namespace tessel
