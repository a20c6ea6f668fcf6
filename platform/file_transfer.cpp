/*
 * Stands in for the transfer portal where there is none: both ways of asking for a key fail with
 * ENOTSUP and the reason given at construction, and ending a transfer does nothing, as no key is
 * handed out.
 */
#include "platform/file_transfer.h"

#include <QTimer>
#include <cerrno>
#include <utility>

namespace tessel {
namespace {

class MissingFileTransferPortal final : public FileTransferPortal {
 public:
  explicit MissingFileTransferPortal(std::string why) : why_(std::move(why)) {}

  bool available() const override { return false; }

  void start(const std::filesystem::path& path, Started started) override {
    // Built now and moved into the timer's callback, which therefore needs neither this object nor
    // `path` when it runs.
    PlatformError error{errnoCode(ENOTSUP), path.native(), why_};
    // Later, as the real portal answers.
    QTimer::singleShot(
        0, [started = std::move(started), error = std::move(error)] { started(error); });
  }

  Result<std::string> startWithin(const std::filesystem::path& path,
                                  std::chrono::milliseconds) override {
    return PlatformError{errnoCode(ENOTSUP), path.native(), why_};
  }

  void stop(const std::string&, std::chrono::milliseconds) override {}
  void stopWith(const std::string&, QObject&) override {}

 private:
  std::string why_;
};

}  // namespace

std::unique_ptr<FileTransferPortal> makeMissingFileTransferPortal(std::string why) {
  return std::make_unique<MissingFileTransferPortal>(std::move(why));
}

}  // namespace tessel
