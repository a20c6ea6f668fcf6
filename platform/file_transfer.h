#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/result.h"

class QObject;

namespace tessel {

// The MIME type under which a drag or the clipboard carries a transfer's
// key, as the desktop's toolkits read it.
inline constexpr const char* kFileTransferFormat = "application/vnd.portal.filetransfer";

// Files handed to sandboxed programs (Flatpak, Snap), which cannot read the
// store: the desktop's document portal registers them under a key, which a
// drag offers next to the file's URI, and the receiver asks the portal for
// the files of that key, exported into its sandbox. Main thread only.
class FileTransferPortal {
 public:
  virtual ~FileTransferPortal() = default;

  // Whether the portal runs now; answered without asking anyone. A portal
  // that is not running is not started for a drag.
  virtual bool available() const = 0;

  // Registers the file at `path` (absolute, bytes), read-only, in a new
  // transfer. `started` runs later, on the main thread, with the key, or
  // with the portal's or the file's error; never before this returns.
  using Started = std::function<void(Result<std::string> key)>;
  virtual void start(const std::filesystem::path& path, Started started) = 0;

  // As start(), but waits for the key, at most `within`, and runs no event
  // loop meanwhile: for offers whose types are fixed once they are made
  // (Wayland's drags and clipboard). After `within`, ETIMEDOUT.
  virtual Result<std::string> startWithin(const std::filesystem::path& path,
                                          std::chrono::milliseconds within) = 0;

  // Ends a transfer, `after` from now: the key gives nothing from then on.
  // Errors are nobody's concern (a transfer ends with the bus connection
  // anyway).
  virtual void stop(const std::string& key, std::chrono::milliseconds after = {}) = 0;

  // Ends a transfer when `owner` is destroyed (the clipboard's data the
  // key is part of), unless this goes first.
  virtual void stopWith(const std::string& key, QObject& owner) = 0;
};

// Where there is no portal: never available, and a transfer fails with
// ENOTSUP and `why`.
std::unique_ptr<FileTransferPortal> makeMissingFileTransferPortal(std::string why);

}  // namespace tessel
