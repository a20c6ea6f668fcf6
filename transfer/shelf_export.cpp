#include "transfer/shelf_export.h"

#include <QThreadPool>

#include "platform/dispatch.h"
#include "platform/files/files.h"
#include "store/shelf_storage.h"
#include "thumbnails/file_icons.h"

namespace tessel {
namespace {

constexpr const char* kGenericData = "application/octet-stream";

}  // namespace

ShelfExport::ShelfExport(ShelfStorage storage, ShelfEntry entry, Begin begin, Finished finished)
    : storage_(std::move(storage)),
      entry_(std::move(entry)),
      begin_(std::move(begin)),
      finished_(std::move(finished)) {}

FilePromise ShelfExport::promise() const {
  const QMimeType type = fileType(entry_.file(), TypeFrom::nameAndContent);
  // Every regular file type inherits application/octet-stream; folders and
  // special files (inode/*) do not, and are promised as generic data.
  const bool isData =
      type.isValid() && !type.name().startsWith("inode/") && type.inherits(kGenericData);
  return FilePromise{isData ? type.name() : QString::fromLatin1(kGenericData),
                     files::lastPathComponent(entry_.file())};
}

QThreadPool& ShelfExport::queue() {
  static QThreadPool pool;
  static const bool named = [] {
    pool.setObjectName(QStringLiteral("Tessel transfers"));
    return true;
  }();
  (void)named;
  return pool;
}

void ShelfExport::write(std::filesystem::path destination, Completion completion) const {
  if (!begin_ || !begin_()) {
    if (completion) completion(files::userCancelledError());
    return;
  }
  // The job keeps its own copies: the export may be let go of while it runs.
  startOnPool(queue(), [storage = storage_, entry = entry_, finished = finished_,
                        destination = std::move(destination), completion = std::move(completion)] {
    const Status copied = storage.copyForExport(entry.file(), destination);
    const std::optional<PlatformError> outcome =
        copied ? std::nullopt : std::optional<PlatformError>(copied.error());
    if (completion) completion(outcome);
    if (finished) postToMain([finished, outcome] { finished(outcome); });
  });
}

}  // namespace tessel
