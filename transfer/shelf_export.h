#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/files/platform_error.h"
#include "store/shelf_entry.h"
#include "store/shelf_storage.h"

class QThreadPool;

namespace tessel {

// What a drag-out promises the receiver: a file of this name and type, to be
// written only when the receiver asks for it.
struct FilePromise {
  QString mimeType;                // the item's own type, or application/octet-stream
  std::filesystem::path fileName;  // the stored copy's name, its bytes unchanged
};

// The file promise behind one drag-out of one item. The controller makes it
// (with its `begin` and `finished` answers); the drag transport calls write()
// when the receiver has chosen where the file goes.
class ShelfExport {
 public:
  using Begin = std::function<bool()>;
  using Finished = std::function<void(std::optional<PlatformError>)>;
  using Completion = std::function<void(std::optional<PlatformError>)>;

  // `storage` is the store the entry is in.
  ShelfExport(ShelfStorage storage, ShelfEntry entry, Begin begin, Finished finished);

  const ShelfEntry& entry() const { return entry_; }

  // The promised name and type. Folders, and anything that is not plain
  // data, are promised as application/octet-stream.
  FilePromise promise() const;

  // The one pool on which every export writes, named "Tessel
  // transfers"; several writes may run at once.
  static QThreadPool& queue();

  // Writes the promised copy to `destination` (the receiver's folder plus the
  // promised name) on queue(). Main thread only. First asks `begin`; a
  // refusal calls `completion` with the user-cancelled error (ECANCELED)
  // before returning, and nothing is written nor `finished` called.
  // Otherwise copies on queue(), calls `completion` with the copy's error or
  // none on the writing thread, then posts `finished` with the same outcome
  // to the main thread. Returns without waiting for the copy.
  void write(std::filesystem::path destination, Completion completion) const;

 private:
  const ShelfStorage storage_;
  const ShelfEntry entry_;
  const Begin begin_;
  const Finished finished_;
};

}  // namespace tessel
