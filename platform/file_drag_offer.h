#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace tessel {

// The stored file itself on a drag-out, next to the file promise. Programs
// that take a promise (the file managers) must not be offered the file too:
// given both, most of them copy the file and the item stays on the shelf.
// Every other program (browsers, editors, image programs, file managers
// without promises) is offered both, and takes the file as a copy: nothing
// of the store is moved, and the item stays. Which receiver is which is the
// window system's to tell, per receiver, while the drag runs. Main thread
// only.
class FileDragOffer {
 public:
  virtual ~FileDragOffer() = default;

  // A drag of the stored file at `path` (absolute, bytes) is about to start
  // with `data`, which already carries the promise's formats,
  // `promiseFormats`. Ends any earlier offer and adds the file's own formats
  // to `data`.
  virtual void offer(QMimeData& data, const std::string& path,
                     std::vector<std::string> promiseFormats) = 0;

  // While the drag runs: the file under a further `format` (a portal's
  // transfer key), whose data is `bytes`, offered from now on with the
  // file's own formats and first, to the receivers the pointer enters after
  // this. Nothing without an offer or once the drag has ended.
  virtual void addFileFormat(const std::string& format, std::string bytes) = 0;

  // QDrag::exec returned; `dropped` is false for Qt::IgnoreAction. After a
  // drop the file is served for a while, as receivers read it after the
  // drop message.
  virtual void dragEnded(bool dropped) = 0;
};

}  // namespace tessel
