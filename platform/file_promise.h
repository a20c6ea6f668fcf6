#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/files/platform_error.h"

class QMimeData;

namespace tessel {

// One way of handing a dragged item to a receiver that asks for it as a
// file: the drag promises a file of a given name, and the receiver names
// the folder (or the path) once it has the drop. Each transport adds its
// own formats to the drag's data; a drag may carry several, and the
// receiver picks the one it speaks. Main thread only.
class FilePromiseTransport {
 public:
  // Called exactly once, from any thread, with the write's outcome.
  using Done = std::function<void(std::optional<PlatformError>)>;
  // Writes the promised file at `destination`, an absolute path whose
  // folder exists; returns at once.
  using Writer = std::function<void(const std::string& destination, Done done)>;

  virtual ~FilePromiseTransport() = default;

  // A drag promising `fileName` is about to start with `data`. Ends any
  // earlier offer and adds what the receiver needs to `data`. False, with
  // `data` left as it was, when this transport cannot serve the drag.
  virtual bool offer(QMimeData& data, const std::string& fileName, Writer writer) = 0;

  // QDrag::exec returned; `dropped` is false for Qt::IgnoreAction. Without
  // a drop no request can follow and the offer ends now; after one it is
  // served for a while.
  virtual void dragEnded(bool dropped) = 0;
};

}  // namespace tessel
